// Waiting for a device path to come back, without polling.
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
// - Only the path given is looked at: a device that comes back under another name is not
//   followed.
#pragma once

#include "platform/WinTypes.h"

#include <memory>
#include <string>

class CDeviceWatcher
{
public:
    CDeviceWatcher();
    ~CDeviceWatcher();
    CDeviceWatcher(const CDeviceWatcher&) = delete;
    CDeviceWatcher& operator=(const CDeviceWatcher&) = delete;

    // Starts watching for path, ending any earlier watch; each change after which the path
    // exists sends `message` (wParam and lParam 0) to hWnd. FALSE when inotify cannot be
    // used (the reason goes to stderr); nothing is watched then. User-interface thread only.
    BOOL Watch(const std::string& path, HWND hWnd, UINT message);
    // Ends the watch; no message is sent after it. Also from inside the message's handler.
    void Stop();
    BOOL IsWatching() const;
    const std::string& Path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
