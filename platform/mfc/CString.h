// CString: a text as bytes of the ANSI code page 949, as the system keeps every text.
//
// GetLength counts bytes (a Hangul syllable is two). A CString made from a u8 literal is
// converted from UTF-8 once, when it is made; one made from a plain char string takes
// the bytes as they are. Conversion to and from Qt happens only at the widget boundary
// (ToQString / FromQString).
#pragma once

#include "platform/core/WinTypes.h"

#include <QString>

#include <string>
#include <string_view>

class CString
{
public:
    CString() = default;
    CString(const char* bytes) : m_bytes(bytes ? bytes : "") {}
    CString(const char* bytes, int length) : m_bytes(bytes, static_cast<size_t>(length > 0 ? length : 0)) {}
    CString(std::string_view bytes) : m_bytes(bytes) {}
    CString(const char8_t* utf8);

    int GetLength() const { return static_cast<int>(m_bytes.size()); }
    bool IsEmpty() const { return m_bytes.empty(); }
    void Empty() { m_bytes.clear(); }
    // The byte at index, as a char (callers cast to unsigned for byte values).
    char GetAt(int index) const { return m_bytes.at(static_cast<size_t>(index)); }

    // printf conventions; the format and %s arguments are CP949 bytes. Returns nothing.
    void Format(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // Loads a string resource; leaves the string empty and returns FALSE when missing.
    BOOL LoadString(UINT id);

    CString& operator=(const char* bytes);
    CString& operator+=(const CString& other);
    CString& operator+=(const char* bytes);
    CString& operator+=(char byte);
    friend CString operator+(const CString& a, const CString& b);
    friend bool operator==(const CString& a, const CString& b) = default;

    operator LPCSTR() const { return m_bytes.c_str(); }
    const std::string& Bytes() const { return m_bytes; }

    QString ToQString() const;
    static CString FromQString(const QString& text);

private:
    std::string m_bytes;
};
