/*
 * Classifies a setting line by its length, then its two-letter name, then a lookup of each value
 * character. Any lookup that fails gives -1 and the default reply is returned unchanged, so a line
 * is accepted whole or not at all.
 */
#include "fuzz/targets/ReplyModel.h"

#include <string_view>

using protocol::SettingReply;

namespace {
// The position of c in set, or -1.
int IndexIn(std::string_view set, std::uint8_t c)
{
    // The view leaves out the literal's terminating zero, so a zero byte in the line is not found.
    const auto at = set.find(static_cast<char>(c));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool Named(std::span<const std::uint8_t> line, std::string_view name)
{
    // Reads the second and third bytes unchecked, so the line's length must be tested before the
    // call.
    return line[1] == static_cast<std::uint8_t>(name[0]) && line[2] == static_cast<std::uint8_t>(name[1]);
}
} // namespace

SettingReply ExpectedReply(std::span<const std::uint8_t> line)
{
    SettingReply reply;
    if (line.empty() || IndexIn("%$", line[0]) < 0)
        return reply;
    constexpr std::string_view kDigits = "0123456789";
    if (line.size() == 5 && Named(line, "SP")) {
        const int speed = IndexIn("123456", line[3]);
        const int parity = IndexIn("NOE", line[4]);
        if (speed >= 0 && parity >= 0) {
            static constexpr int kBaud[] = {1200, 2400, 4800, 9600, 19200, 38400};
            reply = {SettingReply::Kind::Speed, speed, parity, line[4], kBaud[speed]};
        }
    } else if (line.size() == 5 && Named(line, "CH")) {
        const int tens = IndexIn("01", line[3]);
        const int units = IndexIn(kDigits, line[4]);
        // "%CH17" gives 1 * 10 + 7 = 17; the tens digit limits the result to 19.
        if (tens >= 0 && units >= 0)
            reply = {SettingReply::Kind::Channel, tens * 10 + units};
    } else if (line.size() == 6) {
        const int h = IndexIn("012", line[3]);
        const int t = IndexIn(kDigits, line[4]);
        const int u = IndexIn(kDigits, line[5]);
        // A failed lookup can still yield a sum in range: digits 1, -1 and 5 make 95. Hence the
        // test below looks at each digit as well as the total, which turns away 256 to 299.
        const int value = h * 100 + t * 10 + u;
        if (h >= 0 && t >= 0 && u >= 0 && value <= 255) {
            if (Named(line, "ID"))
                reply = {SettingReply::Kind::Id, value};
            else if (Named(line, "DA"))
                reply = {SettingReply::Kind::Da, value};
            else if (Named(line, "RP"))
                reply = {SettingReply::Kind::Rp, value};
        }
    }
    return reply;
}
