// The message core: handles, synchronous delivery on the user-interface thread, dead handles.
#include "platform/core/Message.h"
#include "platform/core/MessageQueue.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/Wait.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

TEST(MessageCore, SameThreadSendRunsHandlerAtOnce)
{
    RecordingWindow window;
    window.onMessage = [](UINT, WPARAM w, LPARAM l) { return static_cast<LRESULT>(w + l); };

    EXPECT_EQ(SendMessageA(window.Handle(), WM_USER + 1, 40, 2), 42);
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].message, WM_USER + 1);
    EXPECT_TRUE(window.received[0].onUiThread);
}

TEST(MessageCore, HandlesAreNeverReused)
{
    HWND first;
    {
        RecordingWindow window;
        first = window.Handle();
        EXPECT_EQ(AfxTargetFromHandle(first), &window);
    }
    RecordingWindow next;
    EXPECT_NE(next.Handle(), first);
    EXPECT_EQ(AfxTargetFromHandle(first), nullptr);
    EXPECT_EQ(SendMessageA(first, WM_USER, 0, 0), 0);
    EXPECT_EQ(SendMessageA(nullptr, WM_USER, 0, 0), 0);
    EXPECT_TRUE(next.received.empty());
}

TEST(MessageCoreThreaded, CrossThreadSendWaitsForHandlerOnUiThread)
{
    EXPECT_TRUE(AfxIsUiThread());
    RecordingWindow window;
    window.onMessage = [](UINT, WPARAM w, LPARAM) { return static_cast<LRESULT>(w * 2); };
    std::atomic<bool> returned{false};
    std::atomic<bool> workerSawUiThread{true};
    LRESULT result = 0;
    std::thread worker([&] {
        workerSawUiThread = AfxIsUiThread();
        result = SendMessageA(window.Handle(), WM_USER + 5, 21, 0);
        returned = true;
    });

    // Queued, and the sender still waits, as long as the UI thread handles no events.
    ASSERT_TRUE(WaitUntilQueued(1));
    EXPECT_FALSE(returned);
    EXPECT_TRUE(window.received.empty());

    ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
    worker.join();
    EXPECT_FALSE(workerSawUiThread);
    EXPECT_EQ(result, 42);
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_TRUE(window.received[0].onUiThread);
}

TEST(MessageCoreThreaded, MessagesFromOneSenderArriveInOrder)
{
    RecordingWindow window;
    constexpr int kCount = 200;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i)
            SendMessageA(window.Handle(), WM_USER, static_cast<WPARAM>(i), 0);
        finished = true;
    });
    ASSERT_TRUE(WaitFor([&] { return finished.load(); }));
    worker.join();
    ASSERT_EQ(window.received.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(window.received[i].wParam, static_cast<WPARAM>(i));
}

// A modal loop of the user-interface thread delivers too: the reader goes on while a
// report box or a dialog is open.
TEST(MessageCoreThreaded, DeliveredInsideModalLoops)
{
    const std::vector<std::function<std::unique_ptr<QDialog>()>> makers = {
        [] { return std::make_unique<QDialog>(); },
        [] { return std::make_unique<QMessageBox>(QMessageBox::Information, "box", "text"); },
    };
    for (const auto& make : makers) {
        std::unique_ptr<QDialog> dialog = make();
        RecordingWindow window;
        bool insideModal = false;
        window.onMessage = [&](UINT, WPARAM, LPARAM) {
            insideModal = QApplication::activeModalWidget() == dialog.get();
            dialog->done(0);
            return LRESULT{7};
        };
        LRESULT result = 0;
        std::thread worker;
        QTimer::singleShot(
            0, [&] { worker = std::thread([&] { result = SendMessageA(window.Handle(), WM_USER, 0, 0); }); });
        dialog->exec();
        worker.join();
        EXPECT_TRUE(insideModal);
        EXPECT_EQ(result, 7);
    }
}

// A handler that opens a modal dialog (a report box shown while handling a chunk) still
// lets other senders through: the dialog's loop delivers them.
TEST(MessageCoreThreaded, DeliveredInsideModalLoopOfAnotherDelivery)
{
    QDialog dialog;
    RecordingWindow window;
    std::thread second;
    LRESULT secondResult = 0;
    window.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message == WM_USER + 1) {
            second = std::thread([&] { secondResult = SendMessageA(window.Handle(), WM_USER + 2, 0, 0); });
            dialog.exec();
            return LRESULT{1};
        }
        dialog.done(0);
        return LRESULT{2};
    };
    std::atomic<bool> finished{false};
    LRESULT firstResult = 0;
    std::thread first([&] {
        firstResult = SendMessageA(window.Handle(), WM_USER + 1, 0, 0);
        finished = true;
    });
    ASSERT_TRUE(WaitFor([&] { return finished.load(); }));
    first.join();
    second.join();
    EXPECT_EQ(firstResult, 1);
    EXPECT_EQ(secondResult, 2);
}

TEST(MessageCoreThreaded, DeadHandleAnswersZeroWithoutDelivery)
{
    auto window = std::make_unique<RecordingWindow>();
    const HWND hWnd = window->Handle();
    bool handled = false;
    window->onMessage = [&](UINT, WPARAM, LPARAM) {
        handled = true;
        return LRESULT{1};
    };

    // Queued first, then the window goes away: the waiting sender gets 0 at once, without
    // the user-interface thread handling any event.
    LRESULT queuedResult = -1;
    std::thread queued([&] { queuedResult = SendMessageA(hWnd, WM_USER, 0, 0); });
    ASSERT_TRUE(WaitUntilQueued(1));
    window.reset();
    queued.join();
    EXPECT_EQ(queuedResult, 0);
    EXPECT_EQ(platform::QueuedMessageCount(), 0u);

    // Sent after the window went away: 0 without queuing anything.
    LRESULT lateResult = -1;
    std::thread late([&] { lateResult = SendMessageA(hWnd, WM_USER, 0, 0); });
    late.join();
    EXPECT_EQ(lateResult, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(handled);
}

// The platform's own work for the UI thread (message boxes of worker threads) queues the
// same way as a message and runs in the same order.
TEST(MessageCoreThreaded, RunOnUiThreadRunsThereAndReturnsResult)
{
    std::atomic<bool> finished{false};
    LRESULT result = 0;
    bool ranOnUiThread = false;
    std::thread worker([&] {
        result = platform::RunOnUiThread([&] {
            ranOnUiThread = AfxIsUiThread();
            return LRESULT{99};
        });
        finished = true;
    });
    ASSERT_TRUE(WaitFor([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(result, 99);
    EXPECT_TRUE(ranOnUiThread);
}

// A queued hand-over returns at once and is answered later: its sender waits only when it
// asks for the answer, and gets 0 without the work run when its thread is refused (joined)
// while the work is still queued.
TEST(MessageCoreThreaded, QueueOnUiThreadIsAwaitedLaterAndDroppedForARefusedSender)
{
    std::atomic<int> ran{0};
    std::atomic<LRESULT> handled{-1}, refused{-1};
    std::atomic<int> ranWhenQueued{-1};
    std::atomic<bool> queueAnother{false}, anotherQueued{false};
    std::thread worker([&] {
        platform::UiAnswer answer = platform::QueueOnUiThread([&] {
            ++ran;
            return LRESULT{42};
        });
        ranWhenQueued = ran.load();
        handled = answer.Wait();
        EXPECT_EQ(answer.Wait(), 42) << "an answer can be asked for again";

        while (!queueAnother)
            std::this_thread::yield();
        platform::UiAnswer dropped = platform::QueueOnUiThread([&] {
            ++ran;
            return LRESULT{7};
        });
        anotherQueued = true;
        refused = dropped.Wait();
    });
    const std::thread::id sender = worker.get_id();
    // No events are handled until the first hand-over has returned to its sender.
    while (ranWhenQueued == -1)
        std::this_thread::yield();
    EXPECT_EQ(ranWhenQueued, 0) << "returned before the work ran";
    ASSERT_TRUE(WaitFor([&] { return handled != -1; }));
    EXPECT_EQ(handled, 42);

    // No events are handled from here on, so the second hand-over stays queued.
    queueAnother = true;
    while (!anotherQueued)
        std::this_thread::yield();
    platform::RefuseSender(sender);
    worker.join();
    platform::ForgetSender(sender);
    EXPECT_EQ(refused, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1) << "the refused hand-over never ran";
    EXPECT_EQ(platform::UiAnswer{}.Wait(), 0) << "nothing to wait for";
}

// A posted function runs later on the UI thread, in the order posted, while its poster goes
// on; what the poster wrote before posting is seen there (the core's lock orders it).
TEST(MessageCoreThreaded, PostToUiThreadRunsThereInOrderWithoutWaiting)
{
    std::vector<int> ran;
    bool allOnUiThread = true;
    int written = 0;
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        written = 7;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(platform::PostToUiThread([&, i] {
                allOnUiThread = allOnUiThread && AfxIsUiThread();
                ran.push_back(i * written);
            }));
        posted = true;
    });
    worker.join(); // returned without the UI thread having run anything
    EXPECT_TRUE(posted);
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(WaitFor([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 7, 14}));
    EXPECT_TRUE(allOnUiThread);
}
