// What a CP949 text must decode to, by the rule all three decoders keep (the dialog's, the
// command line's and the Wireshark dissector's): a byte below 0x80 is itself; a lead byte
// (0x81-0xFE) and a trail byte (0x41-0x5A, 0x61-0x7A, 0x81-0xFE) are one unit, the pair's
// character as glibc's converter gives it for the pair alone, or one U+FFFD; any other byte
// is one U+FFFD, and the byte after it a unit of its own. And the table every decoder is
// held to: each lead byte with each second byte, between two ASCII letters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The UTF-8 text that the bytes decode to by the rule.
std::string Cp949ByTheRule(std::string_view bytes);

struct Cp949Row
{
    int lead;
    int second;
    std::string bytes;    // 'A', lead, second, 'B'
    std::string expected; // UTF-8
};
// Every byte 0x80-0xFF (the leads and the two bytes that lead nothing) with every second
// byte 0x00-0xFF: 'B' is a trail byte, so a decoder that takes a refused pair whole, or
// pairs the second byte with the letter, shows.
const std::vector<Cp949Row>& Cp949Table();

// The pairs that CP949 assigns a character (glibc's converter): a decoder that refused
// them all would still keep the rule's unit boundaries.
inline constexpr int kCp949AssignedPairs = 17048;

} // namespace testsupport
