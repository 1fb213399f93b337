// Code page 949 (the Korean ANSI code page) at the boundary between the system's byte
// strings and Qt's UTF-16 strings. The system keeps every text as CP949 bytes; only text
// going to or coming from a widget is converted, here.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// Bytes that are no valid CP949 become U+FFFD, one per offending byte; NUL ends nothing.
QString Cp949ToQString(std::string_view bytes);
// Characters that CP949 cannot hold become '?'.
std::string QStringToCp949(const QString& text);
// UTF-8 source text (u8 literals) to CP949 bytes.
std::string Utf8ToCp949(std::u8string_view text);
