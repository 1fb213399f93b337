// Deferred work of the simulator's loop: radio deliveries and re-checks of a closed PC side.
// Used on one thread only. The clock can be replaced so that tests step time by hand.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sim {

class TimerQueue
{
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = Clock::duration;

    explicit TimerQueue(std::function<TimePoint()> now = &Clock::now) : m_now(std::move(now)) {}

    TimePoint Now() const { return m_now(); }
    void ScheduleAfter(Duration delay, std::function<void()> task);
    // Time until the earliest task is due (zero when overdue); nothing when the queue is empty.
    std::optional<Duration> TimeToNext() const;
    // Runs the tasks due now, earliest first; tasks due at the same time run in the order they
    // were scheduled. Tasks that these schedule wait for the next call, even when already due,
    // so that a task re-arming itself with no delay cannot keep the loop here.
    std::size_t RunDue();
    std::size_t Size() const { return m_heap.size(); }

private:
    struct Entry
    {
        TimePoint due;
        std::uint64_t seq;
        std::function<void()> task;
        // Heap order: the earliest due, then the earliest scheduled, on top.
        bool operator<(const Entry& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };

    std::function<TimePoint()> m_now;
    std::uint64_t m_seq = 0;
    std::vector<Entry> m_heap;
};

} // namespace sim
