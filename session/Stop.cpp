#include "session/Stop.h"

#include "session/ExitCode.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <time.h>
#include <unistd.h>

namespace session {

namespace {
std::atomic<bool> g_stop = false;
// CLOCK_MONOTONIC in ns when the stop came (clock_gettime is async-signal-safe); 0: none.
std::atomic<long long> g_stopAt = 0;

long long MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void NoteStopTime()
{
    long long none = 0;
    g_stopAt.compare_exchange_strong(none, MonotonicNs());
}
// Deferrals hold back the stop for their own thread only: one port's setting write or wait
// for echoes must not keep the sessions of the other ports going.
thread_local int t_deferrals = 0;
thread_local ThreadStopSource* t_source = nullptr;
// What a second signal prints while any thread is in a step that must not be cut (with
// several ports, more than one may be); the text is the same for all of them.
std::atomic<int> g_cutShortHolders = 0;
std::atomic<const char*> g_cutShortMessage = nullptr;

// The self-pipe that wakes a poll loop: both ends non-blocking, so that neither the handler
// nor ClearStopRequest can block on it. Made once, before the first signal can come.
struct WakePipe
{
    std::atomic<int> read = -1;
    std::atomic<int> write = -1;
};
WakePipe g_wake;

void MakeWakePipe()
{
    static std::once_flag made;
    std::call_once(made, [] {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            g_wake.read = fds[0];
            g_wake.write = fds[1];
        }
    });
}

// Async-signal-safe: one write, whose failure (a full pipe: a wake-up is pending anyway) is
// of no matter.
void Wake()
{
    const char byte = 1;
    if (const int fd = g_wake.write.load(); fd >= 0)
        (void)!write(fd, &byte, 1);
}

// Only async-signal-safe calls here: write and _exit.
extern "C" void OnStopSignal(int signal)
{
    if (!g_stop.exchange(true)) {
        NoteStopTime();
        Wake();
        return;
    }
    if (const char* message = g_cutShortMessage.load(); message && g_cutShortHolders > 0) {
        (void)!write(STDERR_FILENO, message, std::strlen(message));
        _exit(kExitStopped);
    }
    _exit(kSignalExitBase + signal);
}
} // namespace

void RequestStop()
{
    MakeWakePipe();
    if (!g_stop.exchange(true))
        NoteStopTime();
    Wake();
}

std::optional<std::chrono::milliseconds> StopAge()
{
    const long long at = g_stopAt.load();
    if (!g_stop || at == 0)
        return std::nullopt;
    return std::chrono::milliseconds((MonotonicNs() - at) / 1000000);
}

bool StopRequested()
{
    return t_deferrals == 0 && (g_stop || (t_source && t_source->Requested()));
}

ThreadStopScope::ThreadStopScope(ThreadStopSource* source) : m_previous(t_source)
{
    t_source = source;
}

ThreadStopScope::~ThreadStopScope()
{
    t_source = m_previous;
}

ThreadStopSource* CurrentThreadStopSource()
{
    return t_source;
}

namespace {
void TakeWakes()
{
    char bytes[64];
    if (const int fd = g_wake.read.load(); fd >= 0)
        while (read(fd, bytes, sizeof bytes) > 0) {
        }
}
} // namespace

void ClearStopRequest()
{
    g_stop = false;
    g_stopAt = 0;
    TakeWakes();
}

int StopWakeFd()
{
    MakeWakePipe();
    if (g_stop)
        return -1;
    // A wake-up left by a stop that was cleared meanwhile (a signal racing ClearStopRequest)
    // would wake every later wait at once. A stop that comes after the check above has set
    // g_stop before it writes, and the caller checks StopRequested after this call.
    TakeWakes();
    // A stop that came just before the drain lost its wake-up to it: other threads may be
    // polling the pipe for it, so it is written again.
    if (g_stop) {
        Wake();
        return -1;
    }
    return g_wake.read.load();
}

StopDeferral::StopDeferral(const char* cutShortMessage) : m_cutShort(cutShortMessage != nullptr)
{
    ++t_deferrals;
    if (m_cutShort) {
        g_cutShortMessage = cutShortMessage;
        ++g_cutShortHolders;
    }
}

StopDeferral::~StopDeferral()
{
    if (m_cutShort)
        --g_cutShortHolders;
    --t_deferrals;
}

void InstallStopSignals()
{
    MakeWakePipe();
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking call (an open of a FIFO, a read) returns EINTR on the first
    // signal, and the second one ends the program in any case.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace session
