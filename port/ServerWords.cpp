#include "port/ServerWords.h"

#include <algorithm>

namespace port {

namespace {
bool IsText(std::uint8_t b)
{
    return (b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n' || b == '\t';
}
bool IsSpace(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}
} // namespace

std::string ServerWords(std::span<const std::uint8_t> tail)
{
    std::size_t start = tail.size();
    while (start > 0 && IsText(tail[start - 1]))
        --start;
    std::string text(tail.begin() + static_cast<std::ptrdiff_t>(start), tail.end());
    while (!text.empty() && IsSpace(text.back()))
        text.pop_back();
    const auto first = std::find_if_not(text.begin(), text.end(), IsSpace);
    text.erase(text.begin(), first);
    std::string words;
    for (char c : text) {
        // One space for each run of spaces and line ends.
        if (IsSpace(c)) {
            if (words.empty() || words.back() != ' ')
                words.push_back(' ');
        } else {
            words.push_back(c);
        }
    }
    if (words.size() > kMaxServerWords)
        words.erase(0, words.size() - kMaxServerWords);
    const bool letter = std::any_of(words.begin(), words.end(),
                                    [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
    if (words.size() < 3 || !letter)
        return {};
    return words;
}

} // namespace port
