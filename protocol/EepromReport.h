// The "EEPROM Data" report that closes a complete set of setting replies: its text, byte
// for byte, in code page 949.
//
//   "    !!! EEPROM Data !!!    " LF CR LF CR
//   " ID: %03d-<role>" LF CR "DA: %03d" LF CR "RP: %03d" LF CR "UART:%d 8-%c-1" LF CR
//   "RF Frequency:" <channel name> and 18 blanks
#pragma once

#include <string>
#include <string_view>

namespace protocol {

// Report slots hold this until their setting reply has arrived.
inline constexpr int kEepEmpty = 0xFFFF;

// The six report slots, each filled by its setting reply (Read's answer); the report is
// shown once all six are filled.
struct EepromSlots
{
    int id = kEepEmpty;
    int da = kEepEmpty;
    int rp = kEepEmpty;
    int ch = kEepEmpty;
    int parity = kEepEmpty; // the parity letter's character code
    int baud = kEepEmpty;   // the module's UART speed

    void Clear() { *this = EepromSlots{}; }
    bool Complete() const
    {
        for (int slot : {id, da, rp, ch, parity, baud})
            if (slot == kEepEmpty)
                return false;
        return true;
    }
};

// "219.000MHz" .. "219.225MHz" for channels 0..9; every other value reads "219.000MHz".
std::string_view ChannelName(int channel);
// "Slave" when ID differs from DA or ID is 255, "중계기" (repeater) for ID = DA in 1..7,
// "Master" for ID = DA at 0 or 8..254. CP949 bytes.
std::string RoleWord(int id, int da);
// The report; parity is the letter's character code.
std::string EepromReportText(int id, int da, int rp, int baud, int parity, int channel);

} // namespace protocol
