// Stopping quorvane-cli: Ctrl+C or SIGTERM asks the running command to stop (a monitor or a
// link test ends with its figures, a wait ends early); a second signal ends the program at
// once, wherever it is (a blocked open or read included).
//
// Some steps must not be cut in the middle: the five lines of a setting write with their
// pauses, the wait for echoes still in flight. While a StopDeferral lives, a stop request
// is kept but not seen by StopRequested on the deferral's thread; it is seen there as soon as
// that thread's last deferral ends. Other threads (the sessions of other ports) see it at once.
#pragma once

#include <chrono>
#include <optional>

namespace session {

// What a stopped command still waits for (the echoes in flight) ends this long after the
// stop at the latest, so that a run has its figures and reports out within 2 s of SIGTERM
// (a CI job's kill follows it within seconds).
inline constexpr std::chrono::milliseconds kStopGrace{1500};

// Exit status of a second signal that ends the program outside a setting write: the shell's
// 128 + signal number.
inline constexpr int kSignalExitBase = 128;

void RequestStop();
// A stop was asked for and no StopDeferral holds it back.
bool StopRequested();
void ClearStopRequest();
// How long ago the stop was asked for, deferred or not; nothing while none is pending.
std::optional<std::chrono::milliseconds> StopAge();
// For a poll loop: a descriptor that becomes readable when a stop is asked for (the signal
// handler and RequestStop write to a pipe), so that a wait ends at once. -1 once a stop is
// pending (seen or deferred): a loop then has nothing more to wait for from here, and a
// deferred stop must not keep waking it. Never read from it. Check StopRequested after this
// call, not before: a stop that comes in between is then seen there or wakes the poll.
int StopWakeFd();

class StopDeferral
{
public:
    // cutShortMessage: what a second signal prints (with the exit code kExitStopped) while
    // this deferral lives; null for none. The text must outlive the deferral. Deferrals on
    // several threads at once should give the same text: the last one given is printed.
    explicit StopDeferral(const char* cutShortMessage = nullptr);
    ~StopDeferral();
    StopDeferral(const StopDeferral&) = delete;
    StopDeferral& operator=(const StopDeferral&) = delete;

private:
    bool m_cutShort;
};

// A stop of one thread's own, besides the signals: a host that takes the signals itself (the
// Python package, whose interpreter handles Ctrl+C) is asked in slices. While a source is set
// on a thread, StopRequested there also asks it (deferrals hold it back as they hold a
// signal), and the session's waits on that thread last at most Slice() before they ask
// again. Requested must be cheap or keep its own pace, and stays true once it was.
class ThreadStopSource
{
public:
    virtual ~ThreadStopSource() = default;
    virtual bool Requested() = 0;
    virtual std::chrono::milliseconds Slice() const = 0;
};
// Sets (null: removes) the calling thread's source for as long as it lives.
class ThreadStopScope
{
public:
    explicit ThreadStopScope(ThreadStopSource* source);
    ~ThreadStopScope();
    ThreadStopScope(const ThreadStopScope&) = delete;
    ThreadStopScope& operator=(const ThreadStopScope&) = delete;

private:
    ThreadStopSource* m_previous;
};
// The calling thread's source; null for none.
ThreadStopSource* CurrentThreadStopSource();

// SIGINT and SIGTERM: the first asks for a stop, the second ends the program at once.
void InstallStopSignals();

} // namespace session
