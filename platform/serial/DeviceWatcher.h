// Waiting for a device path to come back, without polling where the kernel allows.
//
// Principles of operation
// - The watcher follows the path's directories with inotify, read by a QSocketNotifier on
//   the user-interface thread: the directory that holds the path and, when the path is a
//   symbolic link, the directory of each link target along the chain. So /dev/ttyUSB0 (a
//   node that udev creates and then gives its group and mode), /dev/serial/by-id/... (a
//   link into /dev) and a test's own link to a pseudo-terminal are all seen coming back.
//   A directory that does not exist (udev removes /dev/serial/by-id with the last adapter)
//   is stood in for by its nearest existing ancestor until it appears.
// - After every batch of changes (a name created, moved in, or its attributes changed) in
//   a watched directory, and only then, the watcher looks at the path: when it names an
//   existing file (links followed), the message is sent to the window through the message
//   core, on the user-interface thread. The receiver tries to open the device; when that
//   fails (udev has not yet set the permissions, another program holds it) the next change
//   tries again. Opening and closing a device changes none of these, so the tries cannot
//   feed themselves, and nothing runs between changes.
// - When inotify cannot be armed for every directory (the user's inotify instances or
//   watches are used up), the watcher falls back to looking at the path once a second, by
//   one timer; that timer is the only thing that runs while waiting. A watch that cannot
//   follow a change later (a directory appeared, no watch left for it) turns to looking
//   the same way and says so with its message (DEVICE_WATCH_POLLING).
// - Only the path given is looked at: a device that comes back under another name is not
//   followed.
#pragma once

#include "platform/core/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

// How a path is waited for.
enum class WatchKind {
    Changes, // inotify reports the changes of the path's directories; nothing runs between them
    Polling, // inotify could not be armed: the path is looked at once a second
};

// wParam of the watcher's message.
inline constexpr WPARAM DEVICE_PATH_EXISTS = 0;   // a look found the path existing
inline constexpr WPARAM DEVICE_WATCH_POLLING = 1; // the watch has turned from Changes to Polling

// The two calls that arm inotify. Tests replace them to refuse arming as a kernel does whose
// instances (inotify_init1: EMFILE) or watches (inotify_add_watch: ENOSPC) are used up.
struct InotifyCalls
{
    int (*init1)(int flags);
    int (*addWatch)(int fd, const char* path, std::uint32_t mask);
};
// The calls every watcher uses; the system's own until a test changes them.
InotifyCalls& DeviceWatcherInotifyCalls();

class CDeviceWatcher
{
public:
    CDeviceWatcher();
    ~CDeviceWatcher();
    CDeviceWatcher(const CDeviceWatcher&) = delete;
    CDeviceWatcher& operator=(const CDeviceWatcher&) = delete;

    // Starts waiting for path, ending any earlier wait, and returns how. Each look after
    // which the path exists sends `message` (wParam DEVICE_PATH_EXISTS, lParam 0) to hWnd.
    // Why inotify could not be armed goes to stderr. Needs the application object (the
    // notifier and the timer run in its event loop). User-interface thread only.
    WatchKind Watch(const std::string& path, HWND hWnd, UINT message);
    // Ends the wait; no message is sent after it. Also from inside the message's handler.
    void Stop();
    BOOL IsWatching() const;
    WatchKind Kind() const;
    const std::string& Path() const;
    // Whether the path waited for names an existing file now (links followed). A caller
    // looks once right after Watch(): a path that came back before the watch was armed
    // brings no change and no message.
    BOOL PathExists() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
