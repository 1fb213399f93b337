/*
 * Builds the EEPROM report as CP949 bytes: EepromReportText takes the role from RoleWord, formats
 * the part up to the frequency label in a fixed buffer, then appends ChannelName's text and the
 * padding.
 */
#include "protocol/EepromReport.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace protocol {

std::string_view ChannelName(int channel)
{
    static constexpr std::array<std::string_view, 10> kNames = {
        "219.000MHz", "219.025MHz", "219.050MHz", "219.075MHz", "219.100MHz",
        "219.125MHz", "219.150MHz", "219.175MHz", "219.200MHz", "219.225MHz",
    };
    if (channel < 0 || channel >= static_cast<int>(kNames.size()))
        return kNames[0];
    return kNames[static_cast<size_t>(channel)];
}

std::string RoleWord(int id, int da)
{
    // Tested first because an ID of 255 equal to DA would otherwise end as "Master"; ID 5 with DA
    // 6 also stops here.
    if (id != da || id == 255)
        return "Slave";
    if (id >= 1 && id <= 7)
        return "\xC1\xDF\xB0\xE8\xB1\xE2"; // "중계기" (repeater) in CP949
    return "Master";
}

std::string EepromReportText(int id, int da, int rp, int baud, int parity, int channel)
{
    // The longest report (all fields at their widest) stays far below this size.
    std::array<char, 256> buf{};
    const std::string role = RoleWord(id, da);
    const int n = std::snprintf(buf.data(), buf.size(),
                                "    !!! EEPROM Data !!!    \n\r\n\r ID: %03d-%s\n\rDA: %03d\n\rRP: %03d\n\rUART:%d "
                                "8-%c-1\n\rRF Frequency:",
                                id, role.c_str(), da, rp, baud, parity);
    // snprintf returns the length it wanted, not what it stored, so the count is capped at 255; a
    // negative result gives an empty start.
    std::string text(buf.data(), n > 0 ? std::min(static_cast<size_t>(n), buf.size() - 1) : 0);
    text += ChannelName(channel);
    text.append(18, ' ');
    return text;
}

} // namespace protocol
