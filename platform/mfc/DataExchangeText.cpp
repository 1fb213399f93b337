/*
 * Parses the number typed into a field and fills in message texts, working on bytes and keeping no
 * state.
 */
#include "platform/mfc/DataExchangeText.h"

#include <cstdint>

std::optional<UINT> platform::ParseUnsignedField(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    if (begin == end)
        return std::nullopt;
    std::uint64_t value = 0;
    for (size_t i = begin; i < end; ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is:
        // 4294967295 passes, 4294967296 does not.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return static_cast<UINT>(value);
}

std::string platform::FormatMessageText(std::string_view text, std::string_view arg1, std::string_view arg2)
{
    std::string out;
    out.reserve(text.size() + arg1.size() + arg2.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Any other '%' is copied as it is. CP949 trail bytes start at 0x41, so half a Hangul
        // syllable never matches here.
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            out += text[i + 1] == '1' ? arg1 : arg2;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
