// Waiting for a device path to come back, without polling where the kernel allows.
//
// The plain half, inotify and the look at the path, is port::DeviceWatch
// (port/DeviceWatch.h); this is its Qt glue for the dialog:
// - The inotify descriptor is read by a QSocketNotifier on the user-interface thread. After
//   every batch of changes in a watched directory, and only then, the watcher looks at the
//   path: when it names an existing file (links followed), the message is sent to the
//   window through the message core, on the user-interface thread. The receiver tries to
//   open the device; when that fails (udev has not yet set the permissions, another
//   program holds it) the next change tries again. Nothing runs between changes.
// - A Polling watch looks at the path once a second, by one timer; that timer is the only
//   thing that runs while waiting. A watch that cannot follow a change later (a directory
//   appeared, no watch left for it) turns to looking the same way and says so with its
//   message (DEVICE_WATCH_POLLING).
// - A network port is tried by a single-shot timer after the pauses of a port::RetryBackOff,
//   which the watcher keeps from one wait to the next: a connection that lasted only a
//   moment does not start the pauses afresh. The operator's own choice of port does
//   (ResetBackOff).
// - A Manual wait (a pseudo-terminal named by its own path) arms nothing and sends nothing.
#pragma once

#include "platform/core/WinTypes.h"
#include "port/DeviceWatch.h"

#include <chrono>
#include <memory>
#include <string>

using port::WatchKind;

// wParam of the watcher's message.
inline constexpr WPARAM DEVICE_PATH_EXISTS = 0;   // a look found the path existing
inline constexpr WPARAM DEVICE_WATCH_POLLING = 1; // the watch has turned from Changes to Polling

// The two calls that arm inotify, for tests that refuse them (port/DeviceWatch.h).
using port::InotifyCalls;
inline InotifyCalls& DeviceWatcherInotifyCalls()
{
    return port::DeviceWatchInotifyCalls();
}

class CDeviceWatcher
{
public:
    CDeviceWatcher();
    ~CDeviceWatcher();
    CDeviceWatcher(const CDeviceWatcher&) = delete;
    CDeviceWatcher& operator=(const CDeviceWatcher&) = delete;

    // Starts waiting for path, ending any earlier wait, and returns how. Each look after
    // which the path exists sends `message` (wParam DEVICE_PATH_EXISTS, lParam 0) to hWnd.
    // connectedFor is how long the port was open before it went away (a network port's
    // pauses start afresh only after a steady connection). Why inotify could not be armed
    // goes to stderr. Needs the application object (the notifier and the timer run in its
    // event loop). User-interface thread only.
    WatchKind Watch(const std::string& path, HWND hWnd, UINT message, std::chrono::milliseconds connectedFor);
    // The next network wait's pauses start afresh, whatever the connection's length.
    void ResetBackOff();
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
