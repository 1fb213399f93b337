// Text in code page 949 (the module's and the dialog's Korean text: the EEPROM report's role
// word, a received text packet) to and from UTF-8, for a program that prints or reads text
// outside the dialog. Converted with the C library's iconv (glibc's CP949, the Unified
// Hangul Code); no Qt.
//
// Neither direction fails or drops a byte without a trace:
// - CP949 to UTF-8: every byte below 0x80 stands for itself (NUL included). A byte of 0x80 or
//   above and the byte after it that make one character become that character. Otherwise
//   the byte alone, if it makes a character, becomes it, and else U+FFFD; decoding goes on
//   at the next byte, so a bad unit costs one U+FFFD per byte and never the byte after it
//   (a lead byte with an ASCII trail gives U+FFFD and the ASCII character).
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
