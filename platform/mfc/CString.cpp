/*
 * Builds and joins CP949 byte strings. UTF-8 literals and string resources are converted on the
 * way in, plain char strings are taken as they are, and Qt text is converted in both directions. A
 * null source counts as empty text.
 */
#include "platform/mfc/CString.h"

#include "platform/core/Codepage.h"
#include "platform/mfc/Resource.h"

#include <array>
#include <cstdarg>
#include <cstdio>

CString::CString(const char8_t* utf8) : m_bytes(utf8 ? Utf8ToCp949(utf8) : std::string())
{
}

void CString::Format(const char* format, ...)
{
    // Short results (counters, most of what is formatted) are written once, into a buffer
    // on the stack; longer ones are measured there and written again, whatever their length.
    std::array<char, 128> small;
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy, ended on every path.
    va_copy(again, args);
    const int length = std::vsnprintf(small.data(), small.size(), format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        m_bytes.clear();
        return;
    }
    // The length leaves out the closing zero: 127 bytes still fit the buffer of 128, while 128
    // bytes would be cut and take the second pass.
    if (static_cast<size_t>(length) < small.size()) {
        va_end(again);
        m_bytes.assign(small.data(), static_cast<size_t>(length));
        return;
    }
    std::string out(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, again);
    va_end(again);
    out.resize(static_cast<size_t>(length));
    // Replaced only after formatting, so an argument may point into this string's own bytes.
    m_bytes = std::move(out);
}

BOOL CString::LoadString(UINT id)
{
    const char8_t* text = AfxFindStringResource(id);
    if (!text) {
        m_bytes.clear();
        return FALSE;
    }
    m_bytes = Utf8ToCp949(text);
    return TRUE;
}

CString& CString::operator=(const char* bytes)
{
    m_bytes = bytes ? bytes : "";
    return *this;
}

CString& CString::operator+=(const CString& other)
{
    m_bytes += other.m_bytes;
    return *this;
}

CString& CString::operator+=(const char* bytes)
{
    if (bytes)
        m_bytes += bytes;
    return *this;
}

CString& CString::operator+=(char byte)
{
    m_bytes += byte;
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}

QString CString::ToQString() const
{
    return Cp949ToQString(m_bytes);
}

CString CString::FromQString(const QString& text)
{
    // The string_view carries the length, so a zero byte inside the text does not cut it short.
    return CString(std::string_view(QStringToCp949(text)));
}
