/*
 * Turns one assembled reply line into a SettingReply. ParseReplyLine checks the prefix first, then
 * the length, then the two letters, and only then trusts the digits. The result starts as
 * Kind::None and is filled in only after every check of its branch has passed, so a rejected line
 * leaves no partial values.
 */
#include "protocol/SettingReply.h"

namespace protocol {

namespace {
bool IsDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

bool Letters(std::span<const std::uint8_t> line, char a, char b)
{
    return line[1] == a && line[2] == b;
}

// h t u at positions 3..5: h '0'..'2', t and u digits, value at most 255; -1 otherwise.
int ThreeDigits(std::span<const std::uint8_t> line)
{
    // Reads up to index 5, so the caller must have checked for a length of 6 first.
    const std::uint8_t h = line[3], t = line[4], u = line[5];
    if (h < '0' || h > '2' || !IsDigit(t) || !IsDigit(u))
        return -1;
    const int v = (h - '0') * 100 + (t - '0') * 10 + (u - '0');
    // The digit checks alone would let 256 to 299 through.
    return v <= 255 ? v : -1;
}

int ParityIndex(std::uint8_t letter)
{
    switch (letter) {
    case 'N':
        return 0;
    case 'O':
        return 1;
    case 'E':
        return 2;
    default:
        return -1;
    }
}
} // namespace

SettingReply ParseReplyLine(std::span<const std::uint8_t> line)
{
    SettingReply r;
    // The empty test must come first, because line[0] does not exist in an empty line.
    if (line.empty() || (line[0] != '%' && line[0] != '$'))
        return r;

    if (line.size() == 5) {
        if (Letters(line, 'S', 'P')) {
            const std::uint8_t d = line[3];
            const int parity = ParityIndex(line[4]);
            // '4' gives index 3, which is 9600 bit/s; the range check also keeps the kModuleBaud
            // index within 0..5.
            if (d >= '1' && d <= '6' && parity >= 0) {
                r.kind = SettingReply::Kind::Speed;
                r.value = d - '1';
                r.parity = parity;
                r.parityLetter = line[4];
                r.baud = kModuleBaud[static_cast<size_t>(r.value)];
            }
        } else if (Letters(line, 'C', 'H')) {
            const std::uint8_t a = line[3], b = line[4];
            if ((a == '0' || a == '1') && IsDigit(b)) {
                r.kind = SettingReply::Kind::Channel;
                r.value = (a - '0') * 10 + (b - '0');
            }
        }
    } else if (line.size() == 6) {
        const int v = ThreeDigits(line);
        SettingReply::Kind kind = SettingReply::Kind::None;
        if (Letters(line, 'I', 'D'))
            kind = SettingReply::Kind::Id;
        else if (Letters(line, 'D', 'A'))
            kind = SettingReply::Kind::Da;
        else if (Letters(line, 'R', 'P'))
            kind = SettingReply::Kind::Rp;
        if (kind != SettingReply::Kind::None && v >= 0) {
            r.kind = kind;
            r.value = v;
        }
    }
    return r;
}

} // namespace protocol
