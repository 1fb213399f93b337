// Posted messages: queued through the message core without a wait, delivered later on the
// user-interface thread, and dropped when their sender thread is joined first (the port's
// hang-up notice must never arrive after ClosePort).
#include "platform/core/PostMessage.h"
#include "platform/core/Thread.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// A worker that posts one message and ends; the thread object is kept for the join.
std::unique_ptr<CWinThread> StartPoster(HWND hWnd, BOOL& posted)
{
    struct Args
    {
        HWND hWnd;
        BOOL* posted;
    };
    static Args args;
    args = {hWnd, &posted};
    std::unique_ptr<CWinThread> thread(AfxBeginThread(
        [](LPVOID p) -> UINT {
            auto* a = static_cast<Args*>(p);
            *a->posted = PostMessageA(a->hWnd, WM_USER + 13, 7, 0);
            return 1;
        },
        &args, 0, 0, CREATE_SUSPENDED, nullptr));
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    return thread;
}

TEST(PostMessageThreaded, DeliveredLaterOnTheUiThreadWithoutWaiting)
{
    RecordingWindow window;
    // Posted from the user-interface thread itself: not run inside the call.
    EXPECT_EQ(PostMessageA(window.Handle(), WM_USER + 1, 1, 0), TRUE);
    EXPECT_TRUE(window.received.empty());
    BOOL posted = FALSE;
    auto poster = StartPoster(window.Handle(), posted);
    ASSERT_TRUE(WaitUntilQueued(2)); // the poster does not wait for the handler
    ASSERT_TRUE(WaitFor([&] { return window.received.size() == 2; }));
    EXPECT_EQ(window.received[0].message, WM_USER + 1u);
    EXPECT_EQ(window.received[1].message, WM_USER + 13u);
    EXPECT_EQ(window.received[1].wParam, 7u);
    EXPECT_TRUE(window.received[1].onUiThread);
    poster->Join();
    EXPECT_EQ(posted, TRUE);
}

TEST(PostMessageThreaded, DroppedWhenItsSenderIsJoinedFirst)
{
    RecordingWindow window;
    BOOL posted = FALSE;
    auto poster = StartPoster(window.Handle(), posted);
    ASSERT_TRUE(WaitUntilQueued(1));
    poster->Join(); // as ClosePort joins the reader
    EXPECT_EQ(platform::QueuedMessageCount(), 0u);
    // A message posted behind it still arrives, so the loop below has run far enough.
    EXPECT_EQ(PostMessageA(window.Handle(), WM_USER + 1, 0, 0), TRUE);
    ASSERT_TRUE(WaitFor([&] { return !window.received.empty(); }));
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].message, WM_USER + 1u);
}

TEST(PostMessageThreaded, DeadWindowIsRefused)
{
    HWND hWnd;
    {
        RecordingWindow window;
        hWnd = window.Handle();
    }
    EXPECT_EQ(PostMessageA(hWnd, WM_USER, 0, 0), FALSE);
}
} // namespace
