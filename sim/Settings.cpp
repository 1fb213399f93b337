/*
 * Converts module settings to and from a comma-separated list and a key=value text, and checks
 * their ranges. Both parsers fill a local Settings and return it only once every field has passed,
 * so a failure never hands out a half-filled one. They share the number and speed/parity helpers,
 * which keeps the accepted ranges the same in both forms. The formatters check nothing; IsValid is
 * the separate test for that.
 */
#include "sim/Settings.h"

#include <array>
#include <charconv>

namespace sim {

namespace {

// The whole text must be digits: "007" gives 7, while "12x" fails because from_chars stops before
// the end.
std::optional<unsigned> ParseDecimal(std::string_view text, unsigned max)
{
    if (text.empty() || text.size() > 3) {
        return std::nullopt;
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

bool IsParity(char c)
{
    return c == 'N' || c == 'O' || c == 'E';
}

// "4N": speed digit '1'..'6' and parity letter.
bool ParseSpeedParity(std::string_view text, Settings& s)
{
    if (text.size() != 2 || text[0] < '1' || text[0] > '6' || !IsParity(text[1])) {
        return false;
    }
    s.speed = static_cast<std::uint8_t>(text[0] - '1');
    s.parity = text[1];
    return true;
}

// Returns a view into the caller's text, so nothing is copied. Dropping '\r' lets files with CRLF
// line ends parse.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The braces build a two-character string; speed 3 with parity 'N' gives "4N".
std::string SpeedParity(const Settings& s)
{
    return std::string{static_cast<char>('1' + s.speed), s.parity};
}

} // namespace

bool IsValid(const Settings& s)
{
    return s.channel <= 19 && s.speed <= 5 && IsParity(s.parity);
}

// The default settings, with ID and DA both 255, are equal but above the range, so they are not a
// master station.
bool IsMasterStation(const Settings& s)
{
    return s.id == s.da && (s.id == 0 || (s.id >= 8 && s.id <= 254));
}

std::optional<Settings> ParseSettingsList(std::string_view text)
{
    std::array<std::string_view, 5> fields;
    std::size_t n = 0;
    while (true) {
        std::size_t comma = text.find(',');
        // Tested before the store, so a sixth field is refused instead of written past the array.
        if (n == fields.size()) {
            return std::nullopt;
        }
        fields[n++] = Trim(text.substr(0, comma));
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    if (n != fields.size()) {
        return std::nullopt;
    }
    auto id = ParseDecimal(fields[0], 255);
    auto da = ParseDecimal(fields[1], 255);
    auto rp = ParseDecimal(fields[2], 255);
    auto ch = ParseDecimal(fields[3], 19);
    Settings s;
    // The numbers are tested here before they are dereferenced below.
    if (!id || !da || !rp || !ch || !ParseSpeedParity(fields[4], s)) {
        return std::nullopt;
    }
    s.id = static_cast<std::uint8_t>(*id);
    s.da = static_cast<std::uint8_t>(*da);
    s.rp = static_cast<std::uint8_t>(*rp);
    s.channel = static_cast<std::uint8_t>(*ch);
    return s;
}

std::string FormatSettingsList(const Settings& s)
{
    return std::to_string(s.id) + ',' + std::to_string(s.da) + ',' + std::to_string(s.rp) + ',' +
           std::to_string(s.channel) + ',' + SpeedParity(s);
}

std::optional<Settings> ParseSettingsFile(std::string_view text)
{
    Settings s;
    unsigned seen = 0; // one bit per key, in the order ID DA RP CH SP
    while (!text.empty()) {
        std::size_t eol = text.find('\n');
        std::string_view line = Trim(text.substr(0, eol));
        // The line is removed before any continue, so the loop always advances, also on a last
        // line without a newline.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view key = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        unsigned bit = 0;
        if (key == "SP") {
            bit = 1u << 4;
            if (!ParseSpeedParity(value, s)) {
                return std::nullopt;
            }
        } else {
            static constexpr std::array<std::string_view, 4> keys{"ID", "DA", "RP", "CH"};
            std::size_t k = 0;
            while (k < keys.size() && keys[k] != key) {
                ++k;
            }
            if (k == keys.size()) {
                return std::nullopt;
            }
            bit = 1u << k;
            auto v = ParseDecimal(value, k == 3 ? 19 : 255);
            if (!v) {
                return std::nullopt;
            }
            // The slots must stay in the order of the keys array, since k indexes both and also
            // picks the bit in seen.
            std::array<std::uint8_t*, 4> slots{&s.id, &s.da, &s.rp, &s.channel};
            *slots[k] = static_cast<std::uint8_t>(*v);
        }
        // A repeated key is refused even when its value is the same.
        if (seen & bit) {
            return std::nullopt;
        }
        seen |= bit;
    }
    // 0x1F is bits 0 to 4, one for each of the five keys, so no default value of s can survive
    // into the result.
    if (seen != 0x1F) {
        return std::nullopt;
    }
    return s;
}

std::string FormatSettingsFile(const Settings& s)
{
    return "# EEPROM of one simulated Ostrel module (quorvane-sim)\n"
           "ID=" +
           std::to_string(s.id) + "\nDA=" + std::to_string(s.da) + "\nRP=" + std::to_string(s.rp) +
           "\nCH=" + std::to_string(s.channel) + "\nSP=" + SpeedParity(s) + "\n";
}

} // namespace sim
