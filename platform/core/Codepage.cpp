#include "platform/core/Codepage.h"

#include <cerrno>
#include <iconv.h>

#include <optional>

namespace {
// glibc's CP949 converter (the Unified Hangul Code that Windows calls code page 949).
// ICU's converter, behind QStringDecoder, turns invalid bytes into U+001A and maps the
// unassigned lead byte 0x80 to a symbol, so it is not used here.
class Converter
{
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts in; on an invalid or unconvertible input unit, calls onBad with the
    // number of input bytes left and the output so far, and skips inputStep bytes.
    template <typename OnBad> std::string Run(std::string_view in, size_t inputStep, OnBad onBad) const
    {
        std::string out;
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            return out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        char buf[256];
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof buf;
            size_t r = iconv(m_cd, &src, &left, &dst, &room);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a truncated multi-byte sequence at the end).
            onBad(out);
            size_t step = std::min(inputStep, left);
            src += step;
            left -= step;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t m_cd;
};

const Converter& Decoder()
{
    thread_local Converter c("UTF-16LE", "CP949");
    return c;
}

const Converter& Encoder()
{
    thread_local Converter c("CP949", "UTF-16LE");
    return c;
}
// CP949's byte ranges: a lead byte and a trail byte make one unit, assigned or not.
bool IsLeadByte(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

bool IsTrailByte(unsigned char b)
{
    return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
}

// The one BMP character that these bytes make up in CP949, if they make up exactly one.
std::optional<char16_t> OneCharacter(std::string_view bytes)
{
    bool bad = false;
    const std::string utf16 = Decoder().Run(bytes, bytes.size(), [&bad](std::string&) { bad = true; });
    if (bad || utf16.size() != 2)
        return std::nullopt;
    return static_cast<char16_t>(static_cast<unsigned char>(utf16[0]) | static_cast<unsigned char>(utf16[1]) << 8);
}
} // namespace

QString Cp949ToQString(std::string_view bytes)
{
    // Plain ASCII needs no converter: most received and shown text is ASCII.
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));

    // One unit at a time: a byte below 0x80, a lead byte and a trail byte, or any other byte
    // alone. Which bytes make a unit follows from their ranges alone, never from whether the
    // pair is assigned, so an unassigned pair costs one U+FFFD and nothing after it. glibc's
    // converter steps over some unassigned pairs (A2 E8, say) before it reports them, so a
    // run over the whole text could not tell where the bad unit began.
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            text.append(QChar(lead));
            ++at;
        } else if (at + 1 < bytes.size() && IsLeadByte(lead) &&
                   IsTrailByte(static_cast<unsigned char>(bytes[at + 1]))) {
            text.append(QChar(OneCharacter(bytes.substr(at, 2)).value_or(u'\uFFFD')));
            at += 2;
        } else {
            // 0x80, 0xFF, or a lead byte without a trail: the next byte is a unit of its own.
            text.append(QChar(0xFFFD));
            ++at;
        }
    }
    return text;
}

std::string QStringToCp949(const QString& text)
{
    std::string_view in(reinterpret_cast<const char*>(text.utf16()), static_cast<size_t>(text.size()) * 2);
    // One UTF-16 unit (2 bytes) is skipped per unconvertible character; a surrogate pair
    // so yields two '?', which is fine for characters CP949 cannot hold anyway.
    return Encoder().Run(in, 2, [](std::string& out) { out.push_back('?'); });
}

std::string Utf8ToCp949(std::u8string_view text)
{
    return QStringToCp949(
        QString::fromUtf8(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size())));
}
