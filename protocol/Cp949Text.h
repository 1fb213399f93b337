// Text in code page 949 (the module's and the dialog's Korean text: the EEPROM report's role
// word, a received text packet) to and from UTF-8, for a program that prints or reads text
// outside the dialog. Converted with the C library's iconv (glibc's CP949, the Unified
// Hangul Code); no Qt.
//
// Neither direction fails or drops a byte without a trace:
// - CP949 to UTF-8: every byte below 0x80 stands for itself (NUL included). A lead byte
//   (0x81-0xFE) and a trail byte (0x41-0x5A, 0x61-0x7A, 0x81-0xFE) are one unit: their
//   character, or one U+FFFD when CP949 assigns the pair none. A lead byte before any other
//   byte or at the end, and the bytes 0x80 and 0xFF, are one U+FFFD each, and the byte after
//   them is a unit of its own (`81 30 41` gives U+FFFD, "0", "A"). The dialog decodes alike.
// - UTF-8 to CP949: a character that CP949 cannot hold becomes '?', and so does each byte
//   that starts no well-formed UTF-8 sequence (a stray continuation byte, a truncated
//   sequence, an overlong form, a surrogate, a value beyond U+10FFFF).
// Should the C library lack the converter, every character that needs it is treated as
// one it cannot convert (U+FFFD, '?').
#pragma once

#include <string>
#include <string_view>

namespace protocol {

std::string Cp949ToUtf8(std::string_view cp949);
std::string Cp949FromUtf8(std::string_view utf8);

} // namespace protocol
