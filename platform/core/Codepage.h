// Code page 949 (the Korean ANSI code page) at the boundary between the system's byte
// strings and Qt's UTF-16 strings. The system keeps every text as CP949 bytes; only text
// going to or coming from a widget is converted, here.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// A byte below 0x80 stands for itself (NUL ends nothing). A lead byte (0x81-0xFE) and a
// trail byte (0x41-0x5A, 0x61-0x7A, 0x81-0xFE) are one unit: their character, or one U+FFFD
// when CP949 assigns the pair none. A lead byte before any other byte, or at the end, and
// the bytes 0x80 and 0xFF are one U+FFFD each; the byte after them is a unit of its own.
QString Cp949ToQString(std::string_view bytes);
// Characters that CP949 cannot hold become '?'.
std::string QStringToCp949(const QString& text);
// UTF-8 source text (u8 literals) to CP949 bytes.
std::string Utf8ToCp949(std::u8string_view text);
