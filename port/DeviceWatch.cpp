#include "port/DeviceWatch.h"

#include "port/NetworkAddress.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace port {
namespace {
// What can bring a path back: a name created or moved into the directory, or a node whose
// group or mode udev sets after creating it; and the directory itself going away, after
// which its ancestor stands in for it. Opening and closing are not watched: the caller's
// own tries would otherwise wake the watch again.
constexpr std::uint32_t kMask = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Bounds a chain of links (and a loop of them).
constexpr int kMaxLinks = 8;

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

InotifyCalls& DeviceWatchInotifyCalls()
{
    static InotifyCalls calls{&inotify_init1, &inotify_add_watch};
    return calls;
}

DeviceWatch::~DeviceWatch()
{
    if (m_fd >= 0)
        close(m_fd);
}

WatchKind DeviceWatch::Watch(const std::string& path)
{
    Stop();
    m_path = path;
    m_watching = true;
    m_kind = WatchKind::Changes;
    if (LooksLikeNetworkAddress(path)) {
        m_kind = WatchKind::Retrying;
        return m_kind;
    }
    if (IsOwnPseudoTerminalPath(path)) {
        m_kind = WatchKind::Manual;
        return m_kind;
    }
    if (!OpenInotify() || !Arm()) {
        RemoveWatches();
        m_kind = WatchKind::Polling;
    }
    return m_kind;
}

void DeviceWatch::Stop()
{
    RemoveWatches();
    m_watching = false;
}

int RetryPauseMs(unsigned attempt)
{
    return 1000 << std::min(attempt, 3u);
}

int RetryBackOff::Lost(std::int64_t upMs)
{
    if (upMs >= kSteadyConnectionMs)
        m_tries = 0;
    return Failed();
}

int RetryBackOff::Failed()
{
    const int pause = RetryPauseMs(m_tries);
    if (m_tries < 3)
        ++m_tries;
    return pause;
}

bool IsOwnPseudoTerminalPath(const std::string& path)
{
    // A devpts file system holds no links: a link to a terminal lies elsewhere.
    fs::path dir = fs::path(path).lexically_normal().parent_path();
    if (dir.empty())
        dir = ".";
    struct statfs fsInfo
    {
    };
    return statfs(dir.c_str(), &fsInfo) == 0 && fsInfo.f_type == DEVPTS_SUPER_MAGIC;
}

bool DeviceWatch::PathExists() const
{
    if (m_kind == WatchKind::Manual)
        return false;
    if (m_kind == WatchKind::Retrying)
        return true;
    std::error_code ec;
    return fs::exists(m_path, ec);
}

bool DeviceWatch::OpenInotify()
{
    if (m_fd >= 0)
        return true;
    m_fd = DeviceWatchInotifyCalls().init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        std::perror("quorvane: inotify_init1");
        return false;
    }
    return true;
}

// Watches the directories as they are now: one that appeared replaces its ancestor, one
// that went is replaced by its ancestor. False when a directory could not be watched: a
// change there would be missed.
bool DeviceWatch::Arm()
{
    bool all = true;
    std::set<int> keep;
    for (const fs::path& dir : DirectoriesOf(m_path)) {
        const int wd = DeviceWatchInotifyCalls().addWatch(m_fd, dir.c_str(), kMask);
        if (wd < 0) {
            std::fprintf(stderr, "quorvane: watching %s: %s\n", dir.c_str(), std::strerror(errno));
            all = false;
        } else {
            keep.insert(wd);
        }
    }
    for (int wd : m_watches)
        if (!keep.count(wd))
            inotify_rm_watch(m_fd, wd);
    m_watches = std::move(keep);
    return all;
}

void DeviceWatch::RemoveWatches()
{
    for (int wd : m_watches)
        inotify_rm_watch(m_fd, wd);
    m_watches.clear();
}

DeviceWatch::Consumed DeviceWatch::Consume()
{
    if (m_fd < 0)
        return Consumed::Nothing;
    // Takes every queued event; the removals of watches (IN_IGNORED) are no change.
    bool changed = false;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = read(m_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            std::fprintf(stderr, "quorvane: reading inotify events: %s\n", std::strerror(errno));
            return Consumed::ReadFailed;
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
    if (!m_watching || m_kind != WatchKind::Changes || !changed)
        return Consumed::Nothing;
    if (!Arm()) {
        RemoveWatches();
        m_kind = WatchKind::Polling;
        return Consumed::TurnedToPolling;
    }
    return Consumed::Changed;
}

} // namespace port
