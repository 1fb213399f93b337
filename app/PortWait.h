// A port whose device went away (an unplugged adapter) and is waited for: what the main
// dialog needs to come back to it by itself, and the text it shows meanwhile.
#pragma once

#include "platform/core/WinTypes.h"
#include "platform/serial/DeviceWatcher.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

// Sent by the device watcher when the path waited for exists again (wParam
// DEVICE_PATH_EXISTS), or when the watch has turned to looking once a second
// (DEVICE_WATCH_POLLING).
inline constexpr UINT WM_PORT_BACK = WM_USER + 14;

struct PortWait
{
    // The Port Setting choices of the opening that went away, for the status text and the
    // setting buttons; the port itself keeps its parameters for the reopening.
    int baudSel = 0;
    int dataBitsSel = 0;
    int paritySel = 0;
    int stopBitsSel = 0;
    // The port open now came back by the try at the start of a wait. Lost again, it is not
    // tried at once a second time: a node that still opens after its device went away would
    // otherwise be opened and lost round and round. Its next return waits for a change.
    bool backAtOnce = false;
    // When the port open now was opened: by the operator, or by the wait's last try.
    std::chrono::steady_clock::time_point openedAt = std::chrono::steady_clock::now();
    CDeviceWatcher watcher;

    // The operator's own choice of port ends the wait, and its loss starts a network
    // port's pauses afresh.
    void End()
    {
        watcher.Stop();
        watcher.ResetBackOff();
        backAtOnce = false;
        Opened();
    }
    void Opened() { openedAt = std::chrono::steady_clock::now(); }
    std::chrono::milliseconds OpenFor() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - openedAt);
    }
};

// Label 1039 while waiting, in UTF-8: "COM1 연결 끊김, 재연결 대기 중: /dev/ttyUSB0" while
// changes of the path are watched, "COM1 연결 끊김, 1초마다 재연결 확인 중: /dev/ttyUSB0"
// while the path is looked at once a second, "COM1 연결 끊김, 재접속 시도 중: rfc2217://host:3001"
// while a network port is tried again, "COM1 연결 끊김, 자동 재연결 안 함: /dev/pts/3" for a
// pseudo-terminal named by its own path, which only the operator's Port Setting opens again.
// PortWaitPrefix is the text before the path.
std::u8string PortWaitPrefix(int port, WatchKind kind);
std::u8string PortWaitText(int port, std::string_view path, WatchKind kind);

// The width of a text in the label's font, in pixels.
using TextWidth = std::function<int(std::u8string_view)>;

// The wait text for a label width pixels wide. The label is centred, so a text wider than it
// would lose both ends, the port and "연결 끊김" with them. The prefix is kept whole and the
// path, when the whole text does not fit, loses its beginning to "…": its last characters
// (the device's name and serial number in a /dev/serial/by-id/... path) stay. A network
// port's URL first gives up its scheme, whole ("127.0.0.1:42371" for
// "rfc2217://127.0.0.1:42371"), and loses its beginning only when that is still too wide.
// A label too narrow even for the prefix and "…" gets them anyway.
std::u8string FitPortWaitText(std::u8string_view prefix, std::string_view path, int width, const TextWidth& measure);
