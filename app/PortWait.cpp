#include "app/PortWait.h"

#include <cctype>
#include <string>

namespace {
constexpr std::u8string_view kEllipsis = u8"…";

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of "scheme://" at the start of a URL, 0 for a path.
std::size_t SchemeLength(std::string_view path)
{
    const std::size_t colon = path.find("://");
    if (colon == 0 || colon == std::string_view::npos)
        return 0;
    for (char c : path.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return 0;
    return colon + 3;
}
} // namespace

std::u8string PortWaitPrefix(int port, WatchKind kind)
{
    const std::string number = std::to_string(port);
    std::u8string text = u8"COM";
    text.append(number.begin(), number.end());
    switch (kind) {
    case WatchKind::Changes:
        text += u8" 연결 끊김, 재연결 대기 중: ";
        break;
    case WatchKind::Polling:
        text += u8" 연결 끊김, 1초마다 재연결 확인 중: ";
        break;
    case WatchKind::Retrying:
        text += u8" 연결 끊김, 재접속 시도 중: ";
        break;
    case WatchKind::Manual:
        text += u8" 연결 끊김, 자동 재연결 안 함: ";
        break;
    }
    return text;
}

std::u8string PortWaitText(int port, std::string_view path, WatchKind kind)
{
    std::u8string text = PortWaitPrefix(port, kind);
    text.append(path.begin(), path.end());
    return text;
}

std::u8string FitPortWaitText(std::u8string_view prefix, std::string_view path, int width, const TextWidth& measure)
{
    std::u8string text(prefix);
    text.append(path.begin(), path.end());
    if (path.empty() || measure(text) <= width)
        return text;
    // A network port's URL gives up its scheme first, and whole: cut from the left at once,
    // "rfc2217://127.0.0.1:42371" would lose the start of its host ("…7.0.0.1:42371", which
    // reads as host 7.0.0.1), where the address without the scheme still names the peer.
    if (const std::size_t scheme = SchemeLength(path); scheme > 0) {
        std::u8string address(prefix);
        address.append(path.begin() + static_cast<std::ptrdiff_t>(scheme), path.end());
        if (measure(address) <= width)
            return address;
    }
    // The path from byte `from` on, after the prefix and "…"; never cut inside a character.
    const auto shortened = [&](std::size_t from) {
        while (from < path.size() && IsContinuationByte(path[from]))
            ++from;
        std::u8string s(prefix);
        s += kEllipsis;
        s.append(path.begin() + static_cast<std::ptrdiff_t>(from), path.end());
        return s;
    };
    // The fewest bytes cut that fit (a later start never makes the text wider); at most the
    // whole path, which leaves the prefix and "…" whether they fit or not.
    std::size_t low = 1;
    std::size_t high = path.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (measure(shortened(mid)) <= width)
            high = mid;
        else
            low = mid + 1;
    }
    return shortened(low);
}
