#include "app/PortWait.h"

#include <string>

std::u8string PortWaitText(int port, std::string_view path, WatchKind kind)
{
    const std::string number = std::to_string(port);
    std::u8string text = u8"COM";
    text.append(number.begin(), number.end());
    text += kind == WatchKind::Changes ? u8" 연결 끊김, 재연결 대기 중: " : u8" 연결 끊김, 1초마다 재연결 확인 중: ";
    text.append(path.begin(), path.end());
    return text;
}
