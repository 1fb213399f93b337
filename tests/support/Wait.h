// Waiting in tests without timing assertions: the bound only keeps a broken test from
// hanging until ctest's time-out, it is no claim about speed.
#pragma once

#include "platform/core/MessageQueue.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <thread>

inline constexpr int kWaitMs = 60000;

// Runs the event loop (the caller is the user-interface thread) until pred holds. Posted
// work is handled as soon as it arrives; pred is looked at every millisecond.
template <typename Pred> bool WaitFor(Pred pred)
{
    if (pred())
        return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (pred() || std::chrono::steady_clock::now() > end)
            loop.quit();
    });
    tick.start(1);
    loop.exec();
    return pred();
}

// Waits without handling any event until n messages are queued for the user-interface thread.
inline bool WaitUntilQueued(std::size_t n)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (platform::QueuedMessageCount() < n) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
