// Waiting for a device path to come back, without polling where the kernel allows: the
// plain half of the dialog's device watcher (platform/serial/DeviceWatcher.h), which a
// poll loop drives as well as a Qt event loop.
//
// Principles of operation
// - The watch follows the path's directories with inotify: the directory that holds the
//   path and, when the path is a symbolic link, the directory of each link target along the
//   chain. So /dev/ttyUSB0 (a node that udev creates and then gives its group and mode),
//   /dev/serial/by-id/... (a link into /dev) and a test's own link to a pseudo-terminal are
//   all seen coming back. A directory that does not exist (udev removes /dev/serial/by-id
//   with the last adapter) is stood in for by its nearest existing ancestor until it
//   appears.
// - The caller polls Fd() for reading and calls Consume() when it is readable; after a
//   batch of changes (a name created, moved in, or its attributes changed) it looks at the
//   path (PathExists). Opening and closing a device change none of these, so the caller's
//   tries to open it cannot feed themselves.
// - When inotify cannot be armed for every directory (the user's inotify instances or
//   watches are used up), the watch turns to Polling: the caller looks at the path every
//   kPollMs instead. Why inotify could not be armed goes to stderr.
// - Only the path given is looked at: a device that comes back under another name is not
//   followed.
// - A pseudo-terminal named by its own path (/dev/pts/N, not a link to it) is not waited
//   for at all (Manual): when it goes away its number is free, and the next program that
//   asks for a terminal (another Quorvane, an SSH session) gets a new device under the same
//   path. Taking that one would seize another program's terminal. Only the operator's own
//   choice opens the path again.
// - A network port has nothing to watch: the caller tries to connect again after the
//   pauses of a RetryBackOff, which a server that closes every connection soon after its
//   opening cannot shorten.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace port {

// How a path is waited for.
enum class WatchKind {
    Changes,  // inotify reports the changes of the path's directories; nothing runs between them
    Polling,  // inotify could not be armed: the caller looks at the path every kPollMs
    Retrying, // a network port (rfc2217://, tcp://): nothing to watch; the caller tries to
              // connect again after pauses that grow to a bound (RetryBackOff)
    Manual,   // a pseudo-terminal named by its own /dev/pts/N path: nothing comes back by
              // itself (the number goes to the next program's terminal); the operator's
              // choice of port opens it again
};

// The pause before the caller's try number `attempt` (0 for the first after the loss) to
// reach a network port again: 1, 2, 4 s, then every 8 s. A server that is down is asked a
// few times at once and then seldom; one that comes back is found within 8 s.
int RetryPauseMs(unsigned attempt);

// How long a connection must have lasted for its loss to start the pauses afresh.
inline constexpr std::int64_t kSteadyConnectionMs = 10000;

// The pauses of a network port's tries to connect again, kept over the losses of one port:
// the first try 1 s after the loss, then after pauses of 2, 4 and then 8 s (RetryPauseMs).
// A connection that ends within kSteadyConnectionMs of its opening does not start the
// pauses afresh: a server that accepts and closes at once (flapping, or kicking every
// client for the next one) is asked ever more seldom, as a server that is down, instead of
// every second; each connection makes the server open its device, which raises DTR and RTS
// and resets some boards. No pause is shorter than 1 s, so a client that took the server
// over (ser2net's kickolduser) is not thrown out again at once.
class RetryBackOff
{
public:
    // The connection ended after being open for upMs: the pause before the first try,
    // counted from the loss.
    int Lost(std::int64_t upMs);
    // A try failed: the pause before the next one.
    int Failed();
    // The operator's own opening: its loss starts the pauses afresh.
    void Reset() { m_tries = 0; }

private:
    unsigned m_tries = 0; // tries made since the pauses last started afresh
};

// Whether path names a pseudo-terminal by its own path (a name in a devpts file system,
// /dev/pts/N; not a link to one): such a path is never waited for (WatchKind::Manual).
// Decided by the directory, so that it holds also once the terminal has gone.
bool IsOwnPseudoTerminalPath(const std::string& path);

// How often a Polling watch's caller looks at the path: an operator who plugs the adapter
// back in sees it taken within a second, and a second's look costs nothing.
inline constexpr int kPollMs = 1000;

// The two calls that arm inotify. Tests replace them to refuse arming as a kernel does whose
// instances (inotify_init1: EMFILE) or watches (inotify_add_watch: ENOSPC) are used up.
struct InotifyCalls
{
    int (*init1)(int flags);
    int (*addWatch)(int fd, const char* path, std::uint32_t mask);
};
// The calls every watch uses; the system's own until a test changes them.
InotifyCalls& DeviceWatchInotifyCalls();

class DeviceWatch
{
public:
    DeviceWatch() = default;
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // Starts waiting for path, ending any earlier wait, and returns how. A caller looks
    // once right after it: a path that came back before the watch was armed brings no change.
    WatchKind Watch(const std::string& path);
    // Ends the wait (the descriptor stays for the next one).
    void Stop();
    bool IsWatching() const { return m_watching; }
    WatchKind Kind() const { return m_kind; }
    const std::string& Path() const { return m_path; }
    // The inotify descriptor to poll for reading; -1 when inotify could not be made. Made
    // once per watch object and kept across waits.
    int Fd() const { return m_fd; }

    // What the events taken by Consume() mean for the caller.
    enum class Consumed {
        Nothing,         // no change that can bring the path back, or no wait (look not)
        Changed,         // a change: look at the path now
        TurnedToPolling, // a change, and a directory could not be watched: now Polling, look now and every kPollMs
        ReadFailed,      // the descriptor cannot be read (would stay readable for ever): stop polling it
    };
    // Takes every queued event (never waits).
    Consumed Consume();
    // Whether the path waited for names an existing file now (links followed); for a
    // network port, always: only a try to connect can tell; for a Manual wait, never.
    bool PathExists() const;

private:
    bool OpenInotify();
    bool Arm();
    void RemoveWatches();

    int m_fd = -1;
    std::string m_path;
    bool m_watching = false;
    WatchKind m_kind = WatchKind::Changes;
    std::set<int> m_watches;
};

} // namespace port
