// Worker threads: start, suspension, auto-delete, and joining without deadlock against the
// message core.
#include "platform/core/MessageQueue.h"
#include "platform/core/Thread.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {
struct Job
{
    HWND target = nullptr;
    int sends = 1;
    std::atomic<int> ran{0};
    std::vector<LRESULT> results;
    std::atomic<bool> done{false};
};

UINT SendingProc(LPVOID param)
{
    auto* job = static_cast<Job*>(param);
    ++job->ran;
    for (int i = 0; i < job->sends; ++i)
        job->results.push_back(SendMessageA(job->target, WM_USER, static_cast<WPARAM>(i), 0));
    job->done = true;
    return 5;
}

// Starts the way an owner that joins later does: suspended, kept, resumed.
std::unique_ptr<CWinThread> StartKept(Job& job)
{
    std::unique_ptr<CWinThread> thread(AfxBeginThread(SendingProc, &job, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    return thread;
}
} // namespace

TEST(WinThreadThreaded, SuspendedThreadRunsOnlyAfterResume)
{
    Job job;
    job.sends = 0;
    std::unique_ptr<CWinThread> thread(AfxBeginThread(SendingProc, &job, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    thread->m_bAutoDelete = FALSE;
    EXPECT_EQ(job.ran, 0);
    EXPECT_EQ(thread->ExitCode(), 0u);
    EXPECT_EQ(thread->ResumeThread(), 1u);
    thread->Join();
    EXPECT_EQ(job.ran, 1);
    EXPECT_EQ(thread->ExitCode(), 5u);
}

TEST(WinThreadThreaded, JoinOfNeverStartedThreadReturnsAtOnce)
{
    Job job;
    std::unique_ptr<CWinThread> thread(AfxBeginThread(SendingProc, &job, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    thread->m_bAutoDelete = FALSE;
    thread->Join();
    EXPECT_EQ(job.ran, 0);
}

TEST(WinThreadThreaded, AutoDeleteThreadRunsAndCleansUp)
{
    Job job;
    job.sends = 0;
    ASSERT_NE(AfxBeginThread(SendingProc, &job), nullptr);
    ASSERT_TRUE(WaitFor([&] { return job.done.load(); }));
}

// The reader-close case: the UI thread joins a thread that is blocked sending to it.
TEST(WinThreadThreaded, JoinAnswersPendingAndLaterSendsWithZero)
{
    RecordingWindow window;
    Job job;
    job.target = window.Handle();
    job.sends = 3;
    auto thread = StartKept(job);
    ASSERT_TRUE(WaitUntilQueued(1));
    thread->Join();
    EXPECT_EQ(thread->ExitCode(), 5u);
    EXPECT_EQ(job.results, (std::vector<LRESULT>{0, 0, 0}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.received.empty());
}

// A join from inside the handler of the joined thread's own message cannot wait for that
// handler: the sender is answered 0 at once and the join returns.
TEST(WinThreadThreaded, JoinInsideHandlerOfJoinedThreadDoesNotDeadlock)
{
    RecordingWindow window;
    Job job;
    job.target = window.Handle();
    job.sends = 2;
    std::unique_ptr<CWinThread> thread;
    window.onMessage = [&](UINT, WPARAM, LPARAM) {
        thread->Join();
        return LRESULT{1};
    };
    thread = StartKept(job);
    ASSERT_TRUE(WaitFor([&] { return !window.received.empty(); }));
    EXPECT_EQ(job.results, (std::vector<LRESULT>{0, 0}));
    EXPECT_EQ(window.received.size(), 1u);
}

// Thread ids are reused: a thread that starts after a join is not refused.
TEST(WinThreadThreaded, ThreadAfterJoinedOneIsDeliveredNormally)
{
    RecordingWindow window;
    window.onMessage = [](UINT, WPARAM, LPARAM) { return LRESULT{3}; };
    for (int round = 0; round < 20; ++round) {
        Job refused;
        refused.target = window.Handle();
        auto first = StartKept(refused);
        first->Join();

        Job delivered;
        delivered.target = window.Handle();
        auto second = StartKept(delivered);
        ASSERT_TRUE(WaitFor([&] { return delivered.done.load(); }));
        second->Join();
        EXPECT_EQ(delivered.results, std::vector<LRESULT>{3});
    }
}
