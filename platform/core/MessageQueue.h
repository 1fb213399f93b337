// The message core's cross-thread queue, for the platform layer's own use (CWinThread,
// MessageBoxA), for the serial port's reader (one hand-over for a run of chunks) and for
// tests that need to see a message queued. Not for the dialog's code.
#pragma once

#include "platform/core/WinTypes.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace platform {
struct MessageRecord;

// The answer to work handed to the user-interface thread with QueueOnUiThread, to be
// awaited later: the sender goes on (and may sleep for other reasons) meanwhile, so that a
// sender that has something else to wait for anyway is not woken twice. The work (and what
// it captured) is let go once it has run or been dropped, whoever keeps the answer.
class UiAnswer
{
public:
    UiAnswer() = default; // nothing to wait for
    // Waits for the answer and returns it: 0 when the work was dropped (no Qt application,
    // the sender is being joined). Returns at once for a default answer or one already
    // given, without a system call. From the sender's thread only.
    LRESULT Wait();

private:
    friend UiAnswer QueueOnUiThread(std::function<LRESULT()> fn);
    std::shared_ptr<MessageRecord> m_record;
};

// Queues fn for the user-interface thread like RunOnUiThread, but returns at once with its
// answer to wait for. On that thread itself fn runs at once, as with RunOnUiThread.
UiAnswer QueueOnUiThread(std::function<LRESULT()> fn);

// Runs fn on the user-interface thread and returns its result: directly when called there,
// otherwise queued like SendMessageA and awaited. Answers 0 without running fn when there
// is no Qt application or the calling thread is being joined. A join from inside fn (on
// the user-interface thread) answers the caller early while fn goes on running: fn must
// own, or share, whatever it uses after that.
LRESULT RunOnUiThread(const std::function<LRESULT()>& fn);

// Queues fn for the user-interface thread and returns at once, from any thread (also that
// thread itself: fn runs later, from its event loop). False, with fn dropped, when there is
// no Qt application or the calling thread is being joined. Unlike a Qt queued call, the
// hand-over goes through the core's own lock, which ThreadSanitizer sees.
bool PostToUiThread(std::function<void()> fn);

// Stops deliveries for a sender thread: its queued and later messages are answered 0.
// Called from the user-interface thread, a delivery of this sender that is running further
// down the same stack is answered 0 at once as well (its handler goes on running), so
// that a join inside such a handler cannot deadlock.
void RefuseSender(std::thread::id sender);
// Lifts the refusal once the sender thread has ended (thread ids are reused).
void ForgetSender(std::thread::id sender);

// Messages queued for the user-interface thread and not yet being delivered.
std::size_t QueuedMessageCount();
} // namespace platform
