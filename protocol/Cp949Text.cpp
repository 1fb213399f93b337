#include "protocol/Cp949Text.h"

#include <iconv.h>

#include <array>
#include <optional>

namespace protocol {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

// One iconv descriptor per direction and thread: a descriptor keeps shift state and must not
// be used by two threads at once.
class Iconv
{
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (Usable())
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // The whole unit converted, or nothing when any of it is invalid, incomplete or has no
    // counterpart. Units are short (one character), so the output always fits.
    std::optional<std::string> Unit(std::string_view unit) const
    {
        if (!Usable())
            return std::nullopt;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::array<char, 16> out{};
        char* src = const_cast<char*>(unit.data());
        std::size_t srcLeft = unit.size();
        char* dst = out.data();
        std::size_t dstLeft = out.size();
        if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0 ||
            iconv(m_cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1))
            return std::nullopt;
        return std::string(out.data(), static_cast<std::size_t>(dst - out.data()));
    }

private:
    bool Usable() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    iconv_t m_cd;
};

// The length of the UTF-8 sequence that the lead byte announces; 0 for a byte that leads none.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The length of the well-formed UTF-8 sequence at the start of text, 0 when there is none:
// the second byte's range excludes overlong forms, surrogates and values beyond U+10FFFF.
std::size_t WellFormedLength(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = SequenceLength(lead);
    if (length <= 1 || text.size() < length)
        return length == 1 ? 1 : 0;
    const auto second = static_cast<unsigned char>(text[1]);
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0;
    return length;
}

bool IsLeadByte(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

bool IsTrailByte(unsigned char b)
{
    return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
}

// The one character that these CP949 bytes make, as UTF-8, if they make exactly one.
std::optional<std::string> OneCharacter(std::string_view cp949)
{
    thread_local const Iconv decoder("UTF-8", "CP949");
    std::optional<std::string> text = decoder.Unit(cp949);
    if (!text || text->empty() || WellFormedLength(*text) != text->size())
        return std::nullopt;
    return text;
}
} // namespace

std::string Cp949ToUtf8(std::string_view cp949)
{
    std::string text;
    text.reserve(cp949.size());
    // One unit at a time, not one run over the whole text: glibc's converter steps over some
    // unassigned pairs (A2 E8, say) before it reports them, so a run could not tell where the
    // bad unit began. Which bytes make a unit follows from their ranges alone, never from
    // whether the pair is assigned.
    for (std::size_t at = 0; at < cp949.size();) {
        const auto lead = static_cast<unsigned char>(cp949[at]);
        if (lead < 0x80) {
            text.push_back(cp949[at++]);
        } else if (at + 1 < cp949.size() && IsLeadByte(lead) &&
                   IsTrailByte(static_cast<unsigned char>(cp949[at + 1]))) {
            const auto c = OneCharacter(cp949.substr(at, 2));
            text += c ? std::string_view(*c) : kReplacement;
            at += 2;
        } else {
            text += kReplacement;
            ++at;
        }
    }
    return text;
}

std::string Cp949FromUtf8(std::string_view utf8)
{
    thread_local const Iconv encoder("CP949", "UTF-8");
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t length = WellFormedLength(utf8.substr(at));
        if (length == 1) {
            bytes.push_back(utf8[at++]);
            continue;
        }
        if (length == 0) {
            bytes.push_back('?');
            ++at;
            continue;
        }
        const std::optional<std::string> c = encoder.Unit(utf8.substr(at, length));
        bytes += c && !c->empty() ? std::string_view(*c) : "?";
        at += length;
    }
    return bytes;
}

} // namespace protocol
