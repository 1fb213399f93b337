/*
 * Keeps deferred tasks in a vector arranged as a binary heap, pairing each insertion or removal
 * with push_heap or pop_heap so that front() stays the next due.
 */
#include "sim/TimerQueue.h"

#include <algorithm>

namespace sim {

void TimerQueue::ScheduleAfter(Duration delay, std::function<void()> task)
{
    m_heap.push_back(Entry{Now() + delay, m_seq++, std::move(task)});
    std::push_heap(m_heap.begin(), m_heap.end());
}

std::optional<TimerQueue::Duration> TimerQueue::TimeToNext() const
{
    if (m_heap.empty()) {
        return std::nullopt;
    }
    Duration d = m_heap.front().due - Now();
    return d < Duration::zero() ? Duration::zero() : d;
}

std::size_t TimerQueue::RunDue()
{
    // Read once: tasks falling due while others run wait for the next call.
    const TimePoint t = Now();
    // With m_seq at 5, tasks scheduled during this call get 5 or more and fail the test.
    const std::uint64_t limit = m_seq;
    std::size_t ran = 0;
    while (!m_heap.empty() && m_heap.front().due <= t && m_heap.front().seq < limit) {
        // The task leaves the heap before it runs, so that it may schedule others freely.
        std::pop_heap(m_heap.begin(), m_heap.end());
        auto task = std::move(m_heap.back().task);
        m_heap.pop_back();
        task();
        ++ran;
    }
    return ran;
}

} // namespace sim
