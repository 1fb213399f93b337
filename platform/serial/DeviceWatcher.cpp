#include "platform/serial/DeviceWatcher.h"

#include "platform/core/Message.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {
// What can bring a path back: a name created or moved into the directory, or a node whose
// group or mode udev sets after creating it; and the directory itself going away, after
// which its ancestor stands in for it. Opening and closing are not watched: the receiver's
// own tries would otherwise wake the watcher again.
constexpr std::uint32_t kMask = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Bounds a chain of links (and a loop of them).
constexpr int kMaxLinks = 8;

// How often the path is looked at when inotify cannot be armed: an operator who plugs the
// adapter back in sees it taken within a second, and a second's look costs nothing.
constexpr int kPollMs = 1000;

fs::path NearestExistingDirectory(fs::path dir)
{
    std::error_code ec;
    while (!fs::is_directory(dir, ec)) {
        fs::path parent = dir.parent_path();
        if (parent.empty() || parent == dir)
            return parent.empty() ? fs::path(".") : parent;
        dir = std::move(parent);
    }
    return dir;
}

// The directory of the path and, along a chain of symbolic links, that of each target, as
// the links read now (a link whose target has gone still names it).
std::vector<fs::path> DirectoriesOf(const std::string& path)
{
    std::vector<fs::path> dirs;
    fs::path name = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        fs::path dir = name.parent_path();
        dirs.push_back(NearestExistingDirectory(dir.empty() ? fs::path(".") : dir));
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(name, ec)))
            break;
        const fs::path target = fs::read_symlink(name, ec);
        if (ec)
            break;
        name = (target.is_absolute() ? target : dir / target).lexically_normal();
    }
    return dirs;
}
} // namespace

InotifyCalls& DeviceWatcherInotifyCalls()
{
    static InotifyCalls calls{&inotify_init1, &inotify_add_watch};
    return calls;
}

struct CDeviceWatcher::Impl
{
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> poll;
    std::string path;
    HWND hWnd = nullptr;
    UINT message = 0;
    bool watching = false;
    WatchKind kind = WatchKind::Changes;
    // Counts the waits, so that a look whose message handler started another one stops.
    unsigned generation = 0;
    std::set<int> watches;

    ~Impl()
    {
        notifier.reset();
        if (fd >= 0)
            close(fd);
    }

    bool PathExists() const
    {
        std::error_code ec;
        return fs::exists(path, ec);
    }

    // The descriptor, made once per watcher and kept across waits.
    bool OpenInotify()
    {
        if (fd >= 0)
            return true;
        fd = DeviceWatcherInotifyCalls().init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) {
            std::perror("quorvane: inotify_init1");
            return false;
        }
        notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
        return true;
    }

    // Watches the directories as they are now: one that appeared replaces its ancestor,
    // one that went is replaced by its ancestor. False when a directory could not be
    // watched: a change there would be missed.
    bool Arm()
    {
        bool all = true;
        std::set<int> keep;
        for (const fs::path& dir : DirectoriesOf(path)) {
            const int wd = DeviceWatcherInotifyCalls().addWatch(fd, dir.c_str(), kMask);
            if (wd < 0) {
                std::fprintf(stderr, "quorvane: watching %s: %s\n", dir.c_str(), std::strerror(errno));
                all = false;
            } else {
                keep.insert(wd);
            }
        }
        for (int wd : watches)
            if (!keep.count(wd))
                inotify_rm_watch(fd, wd);
        watches = std::move(keep);
        return all;
    }

    void RemoveWatches()
    {
        for (int wd : watches)
            inotify_rm_watch(fd, wd);
        watches.clear();
    }

    void StartPolling()
    {
        RemoveWatches();
        kind = WatchKind::Polling;
        if (!poll) {
            poll = std::make_unique<QTimer>();
            poll->setInterval(kPollMs);
            QObject::connect(poll.get(), &QTimer::timeout, [this] { Look(); });
        }
        poll->start();
    }

    void Disarm()
    {
        RemoveWatches();
        if (poll)
            poll->stop();
        watching = false;
    }

    // Sends the message when the path exists.
    void Look() const
    {
        if (watching && PathExists())
            SendMessageA(hWnd, message, DEVICE_PATH_EXISTS, 0); // may Stop or Watch again
    }

    void OnReadable()
    {
        // Takes every queued event; the removals of watches (IN_IGNORED) are no change.
        bool changed = false;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN) {
                // Would stay readable and wake this thread for ever.
                std::fprintf(stderr, "quorvane: reading inotify events: %s\n", std::strerror(errno));
                notifier->setEnabled(false);
                return;
            }
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
                if (!(event->mask & IN_IGNORED))
                    changed = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (!watching || kind != WatchKind::Changes || !changed)
            return;
        if (!Arm()) {
            StartPolling();
            const unsigned wait = generation;
            SendMessageA(hWnd, message, DEVICE_WATCH_POLLING, 0); // may Stop or Watch again
            if (generation != wait)
                return;
        }
        Look();
    }
};

CDeviceWatcher::CDeviceWatcher() : m_impl(std::make_unique<Impl>())
{
}

CDeviceWatcher::~CDeviceWatcher() = default;

WatchKind CDeviceWatcher::Watch(const std::string& path, HWND hWnd, UINT message)
{
    Stop();
    Impl& w = *m_impl;
    ++w.generation;
    w.path = path;
    w.hWnd = hWnd;
    w.message = message;
    w.watching = true;
    w.kind = WatchKind::Changes;
    if (!w.OpenInotify() || !w.Arm())
        w.StartPolling();
    return w.kind;
}

void CDeviceWatcher::Stop()
{
    if (m_impl->watching)
        m_impl->Disarm();
}

BOOL CDeviceWatcher::IsWatching() const
{
    return m_impl->watching ? TRUE : FALSE;
}

WatchKind CDeviceWatcher::Kind() const
{
    return m_impl->kind;
}

const std::string& CDeviceWatcher::Path() const
{
    return m_impl->path;
}

BOOL CDeviceWatcher::PathExists() const
{
    return m_impl->PathExists() ? TRUE : FALSE;
}
