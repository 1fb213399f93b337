#include "platform/core/Message.h"
#include "platform/core/HandOverPace.h"
#include "platform/core/MessageBox.h"
#include "platform/core/MessageQueue.h"
#include "platform/core/PostMessage.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {
// One message from a thread other than the user-interface thread. Its sender waits on it
// until `done`, at once or later through a UiAnswer; it is shared because a sender that is
// answered early (its thread is being joined) returns while the record may still be in
// delivery.
struct MessageRecord
{
    HWND hWnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<LRESULT()> fn; // set for platform work run on the UI thread instead of a message
    std::thread::id sender;
    std::chrono::steady_clock::time_point queuedAt;
    // Written under the core's mutex; read without it by a sender that spins for its answer.
    std::atomic<bool> done = false;
    LRESULT result = 0;
};
} // namespace platform

namespace {
using Record = platform::MessageRecord;
using RecordPtr = std::shared_ptr<Record>;

struct Core
{
    std::mutex mutex;
    std::condition_variable answered;
    std::unordered_map<std::uintptr_t, CMessageTarget*> windows;
    // Handles are never reused, so a stale handle can only ever be dead, never name a
    // newer window. They start high and step by 16 so that they look like no small integer.
    std::uintptr_t nextHandle = 0x10000;
    std::deque<RecordPtr> queue;
    std::vector<RecordPtr> delivering; // records whose handler is running on the UI thread
    std::unordered_set<std::thread::id> refused;
    // Senders wake the user-interface thread through this eventfd; a socket notifier of
    // that thread reads it. No Qt object crosses threads, so nothing is allocated per
    // message on Qt's side, and ThreadSanitizer sees every hand-over (Qt's own locks are
    // invisible to it). Made once and never closed, so a sender may write to it after
    // letting go of the mutex.
    int wakeFd = -1;
    bool listening = false;      // a Qt application's notifier reads wakeFd
    platform::HandOverPace pace; // as SetHandOverPace last gave it
    // The user-interface thread waits on `queued` for a little while after it has run dry,
    // rather than go back to its event loop at once (see DeliverQueued); meanwhile senders
    // notify it there instead of through wakeFd.
    std::condition_variable queued;
    bool lingering = false;                             // waiting for the next message, spinning or asleep on `queued`
    bool lingerAsleep = false;                          // asleep on `queued`: a sender must notify it
    int answerSleepers = 0;                             // senders asleep on `answered`
    std::atomic<std::size_t> queuedCount = 0;           // queue.size(), for the spinning thread
    std::chrono::steady_clock::time_point lastAnswerAt; // of the last delivered message
};

// Never destroyed: detached worker threads may still send while the process exits.
Core& TheCore()
{
    static Core* core = new Core;
    return *core;
}

// Caller holds the mutex, and notifies `answered` once it has let go of it: a sender woken
// while the mutex is still held would only block on it again.
void Answer(Record& rec, LRESULT result)
{
    rec.result = result;
    rec.done.store(true, std::memory_order_release);
}

// Caller holds the mutex. Answers 0 to, and drops, every queued record that pred selects;
// returns them for ReleaseWork once the mutex is let go.
template <typename Pred> std::vector<RecordPtr> AnswerQueuedIf(Core& core, Pred pred)
{
    auto& q = core.queue;
    auto keep = std::stable_partition(q.begin(), q.end(), [&](const RecordPtr& r) { return !pred(*r); });
    std::vector<RecordPtr> dropped(keep, q.end());
    for (const RecordPtr& rec : dropped)
        Answer(*rec, 0);
    q.erase(keep, q.end());
    core.queuedCount.store(q.size(), std::memory_order_relaxed);
    return dropped;
}

// A record lets go of its work once that has run or been dropped, not when the last holder
// of its answer lets go: work that shares ownership of whoever keeps its answer (the
// port's reader and its last hand-over) would otherwise keep both alive. Called without
// the mutex, since what the work captured may reach the core as it is destroyed; once a
// record has left the queue, no other thread touches its work.
void ReleaseWork(Record& rec)
{
    rec.fn = nullptr;
}

void ReleaseWork(const std::vector<RecordPtr>& dropped)
{
    for (const RecordPtr& rec : dropped)
        ReleaseWork(*rec);
}

// Tells the CPU that this is a spin: the other hardware thread of its core runs faster, and
// the loop uses less power. A spin pauses rather than yield: on a machine whose cores are
// all taken, a yield hands the core to another task for a whole scheduler tick, during which
// the hand-over it waits for cannot be answered.
inline void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

// Spins until ready() or spin has passed; returns ready().
template <typename Ready> bool SpinFor(std::chrono::nanoseconds spin, Ready ready)
{
    const auto end = std::chrono::steady_clock::now() + spin;
    for (int i = 0;; ++i) {
        if (ready())
            return true;
        if ((i & 15) == 15 && std::chrono::steady_clock::now() >= end)
            return false;
        CpuPause();
    }
}

// Caller holds the lock; answers rec and wakes its sender if it sleeps. Returns with the
// lock held.
void AnswerAndWake(Core& core, std::unique_lock<std::mutex>& lock, Record& rec, LRESULT result)
{
    if (!rec.done)
        Answer(rec, result);
    const bool sleepers = core.answerSleepers > 0;
    lock.unlock();
    if (sleepers)
        core.answered.notify_all();
    lock.lock();
}

// Runs on the user-interface thread, from whatever event loop is running there. Takes what
// is queued, then lingers for the next message as the hand-over's pace says
// (platform/core/HandOverPace.h).
void DeliverQueued()
{
    using Clock = std::chrono::steady_clock;
    Core& core = TheCore();
    const auto passStart = Clock::now();
    bool streaming = false;
    std::unique_lock lock(core.mutex);
    const platform::HandOverPace pace = core.pace;
    const auto passEnd = passStart + pace.passBudget;
    for (;;) {
        while (!core.queue.empty()) {
            RecordPtr rec = core.queue.front();
            core.queue.pop_front();
            core.queuedCount.store(core.queue.size(), std::memory_order_relaxed);
            streaming = rec->queuedAt - core.lastAnswerAt < pace.linger;
            CMessageTarget* target = nullptr;
            if (!rec->fn) {
                auto it = core.windows.find(reinterpret_cast<std::uintptr_t>(rec->hWnd));
                if (it == core.windows.end()) {
                    AnswerAndWake(core, lock, *rec, 0);
                    continue;
                }
                target = it->second;
            }
            core.delivering.push_back(rec);
            lock.unlock();
            LRESULT result = rec->fn ? rec->fn() : target->WindowProc(rec->message, rec->wParam, rec->lParam);
            ReleaseWork(*rec);
            lock.lock();
            core.delivering.erase(std::find(core.delivering.begin(), core.delivering.end(), rec));
            core.lastAnswerAt = Clock::now();
            AnswerAndWake(core, lock, *rec, result);
        }
        if (!streaming || Clock::now() >= passEnd || !core.listening)
            return;
        // Senders see `lingering` and leave the eventfd alone; they notify `queued` only
        // once this thread sleeps on it.
        core.lingering = true;
        lock.unlock();
        SpinFor(pace.spin, [&] { return core.queuedCount.load(std::memory_order_relaxed) > 0; });
        lock.lock();
        core.lingerAsleep = true;
        const bool more = core.queued.wait_for(lock, pace.linger - pace.spin, [&] { return !core.queue.empty(); });
        core.lingerAsleep = false;
        core.lingering = false;
        if (!more)
            return;
    }
}

// Creates the wake-up path of the current Qt application; runs on its thread.
void StartWaker()
{
    QCoreApplication* app = QCoreApplication::instance();
    Core& core = TheCore();
    int fd;
    {
        std::lock_guard guard(core.mutex);
        if (!app || core.listening)
            return;
        if (core.wakeFd < 0)
            core.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (core.wakeFd < 0) {
            std::fprintf(stderr, "%s: eventfd: %s\n", AfxGetAppName(), std::strerror(errno));
            return;
        }
        core.listening = true;
        fd = core.wakeFd;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, [fd] {
        // One read takes the whole count and resets it.
        std::uint64_t count;
        if (read(fd, &count, sizeof count) < 0 && errno != EAGAIN)
            std::fprintf(stderr, "%s: reading the wake-up eventfd: %s\n", AfxGetAppName(), std::strerror(errno));
        DeliverQueued();
    });
    // Goes with the application object: whoever still waits gets 0.
    QObject::connect(notifier, &QObject::destroyed, [] {
        Core& c = TheCore();
        std::vector<RecordPtr> dropped;
        {
            std::lock_guard guard(c.mutex);
            dropped = AnswerQueuedIf(c, [](const Record&) { return true; });
            c.listening = false;
        }
        c.answered.notify_all();
        ReleaseWork(dropped);
    });
}
Q_COREAPP_STARTUP_FUNCTION(StartWaker)

// Queues rec for the user-interface thread and wakes that thread. False, with nothing
// queued, when the message cannot be delivered (no application listens, the sender is being
// joined, the window is gone). answerSpin, when given: how long the sender may spin for the
// answer, zero unless the receiver was waiting for the next message (it is streaming).
bool Enqueue(const RecordPtr& rec, std::chrono::nanoseconds* answerSpin = nullptr)
{
    Core& core = TheCore();
    std::unique_lock lock(core.mutex);
    rec->sender = std::this_thread::get_id();
    if (!core.listening || core.refused.count(rec->sender))
        return false;
    if (!rec->fn && !core.windows.count(reinterpret_cast<std::uintptr_t>(rec->hWnd)))
        return false;
    rec->queuedAt = std::chrono::steady_clock::now();
    core.queue.push_back(rec);
    core.queuedCount.store(core.queue.size(), std::memory_order_relaxed);
    const int fd = core.wakeFd;
    const bool lingering = core.lingering;
    const bool asleep = core.lingerAsleep;
    if (answerSpin)
        *answerSpin = lingering ? core.pace.spin : std::chrono::nanoseconds(0);
    lock.unlock();
    if (!lingering) {
        const std::uint64_t one = 1;
        if (write(fd, &one, sizeof one) < 0 && errno != EAGAIN)
            std::fprintf(stderr, "%s: waking the user-interface thread: %s\n", AfxGetAppName(), std::strerror(errno));
    } else if (asleep) {
        core.queued.notify_one();
    }
    return true;
}

// Sleeps until rec is answered and returns the answer.
LRESULT AwaitAnswer(Record& rec)
{
    if (rec.done.load(std::memory_order_acquire))
        return rec.result;
    Core& core = TheCore();
    std::unique_lock lock(core.mutex);
    ++core.answerSleepers;
    core.answered.wait(lock, [&] { return rec.done.load(std::memory_order_relaxed); });
    --core.answerSleepers;
    return rec.result;
}

// Queues rec for the user-interface thread and waits for its answer.
LRESULT SendAndWait(const RecordPtr& rec)
{
    std::chrono::nanoseconds spin{0};
    if (!Enqueue(rec, &spin))
        return 0;
    // A receiver that was waiting for this message is streaming: its answer is near.
    if (spin > std::chrono::nanoseconds(0) && SpinFor(spin, [&] { return rec->done.load(std::memory_order_acquire); }))
        return rec->result;
    return AwaitAnswer(*rec);
}
} // namespace

HWND AfxRegisterWindow(CMessageTarget* target)
{
    if (AfxIsUiThread())
        StartWaker(); // in case the application was created before this library's start-up hook
    Core& core = TheCore();
    std::lock_guard guard(core.mutex);
    std::uintptr_t handle = core.nextHandle;
    core.nextHandle += 16;
    core.windows.emplace(handle, target);
    return reinterpret_cast<HWND>(handle);
}

void AfxUnregisterWindow(HWND hWnd)
{
    Core& core = TheCore();
    {
        std::lock_guard guard(core.mutex);
        core.windows.erase(reinterpret_cast<std::uintptr_t>(hWnd));
        AnswerQueuedIf(core, [hWnd](const Record& r) { return !r.fn && r.hWnd == hWnd; });
    }
    core.answered.notify_all();
}

CMessageTarget* AfxTargetFromHandle(HWND hWnd)
{
    Core& core = TheCore();
    std::lock_guard guard(core.mutex);
    auto it = core.windows.find(reinterpret_cast<std::uintptr_t>(hWnd));
    return it == core.windows.end() ? nullptr : it->second;
}

bool AfxIsUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

LRESULT SendMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (AfxIsUiThread()) {
        CMessageTarget* target = AfxTargetFromHandle(hWnd);
        return target ? target->WindowProc(message, wParam, lParam) : 0;
    }
    auto rec = std::make_shared<Record>();
    rec->hWnd = hWnd;
    rec->message = message;
    rec->wParam = wParam;
    rec->lParam = lParam;
    return SendAndWait(rec);
}

// A posted message is a record that nobody waits for: it is queued and delivered like a
// sent one (so a join of its sender drops it), and its answer is dropped.
BOOL PostMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto rec = std::make_shared<Record>();
    rec->hWnd = hWnd;
    rec->message = message;
    rec->wParam = wParam;
    rec->lParam = lParam;
    return Enqueue(rec) ? TRUE : FALSE;
}

namespace platform {
LRESULT RunOnUiThread(const std::function<LRESULT()>& fn)
{
    if (AfxIsUiThread())
        return fn();
    auto rec = std::make_shared<Record>();
    rec->fn = fn;
    return SendAndWait(rec);
}

LRESULT UiAnswer::Wait()
{
    return m_record ? AwaitAnswer(*m_record) : 0;
}

UiAnswer QueueOnUiThread(std::function<LRESULT()> fn)
{
    auto rec = std::make_shared<Record>();
    if (AfxIsUiThread()) {
        rec->result = fn();
        rec->done = true;
    } else {
        rec->fn = std::move(fn);
        if (!Enqueue(rec))
            return {};
    }
    UiAnswer answer;
    answer.m_record = std::move(rec);
    return answer;
}

bool PostToUiThread(std::function<void()> fn)
{
    auto rec = std::make_shared<Record>();
    rec->fn = [fn = std::move(fn)]() -> LRESULT {
        fn();
        return 0;
    };
    return Enqueue(rec);
}

void RefuseSender(std::thread::id sender)
{
    Core& core = TheCore();
    const bool onUiThread = AfxIsUiThread();
    std::vector<RecordPtr> dropped;
    {
        std::lock_guard guard(core.mutex);
        core.refused.insert(sender);
        dropped = AnswerQueuedIf(core, [sender](const Record& r) { return r.sender == sender; });
        // On the UI thread every delivery in progress runs further down this very stack
        // and cannot finish before we return: answer it now, or the join would wait forever.
        if (onUiThread)
            for (const RecordPtr& rec : core.delivering)
                if (rec->sender == sender && !rec->done)
                    Answer(*rec, 0);
    }
    core.answered.notify_all();
    ReleaseWork(dropped);
}

void ForgetSender(std::thread::id sender)
{
    Core& core = TheCore();
    std::lock_guard guard(core.mutex);
    core.refused.erase(sender);
}

void SetHandOverPace(const HandOverPace& pace)
{
    Core& core = TheCore();
    std::lock_guard guard(core.mutex);
    core.pace = pace;
}

std::size_t QueuedMessageCount()
{
    Core& core = TheCore();
    std::lock_guard guard(core.mutex);
    return core.queue.size();
}
} // namespace platform
