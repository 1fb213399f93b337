/*
 * Copies bytes in and out of a ring of fixed size, in at most two runs per call.
 */
#include "port/InputQueue.h"

#include <algorithm>

namespace port {

std::size_t InputQueue::Push(std::span<const std::uint8_t> bytes)
{
    const std::size_t capacity = m_ring.size();
    const std::size_t fits = std::min(bytes.size(), capacity - m_size);
    // A capacity of 0 would divide by zero here; fits is then 0 and the loop is skipped.
    std::size_t tail = (m_head + m_size) % (capacity ? capacity : 1);
    for (std::size_t done = 0; done < fits;) {
        // With capacity 8, head 6 and size 1, three bytes go as one at index 7 and two at index 0.
        const std::size_t run = std::min(fits - done, capacity - tail);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), run,
                    m_ring.begin() + static_cast<std::ptrdiff_t>(tail));
        done += run;
        tail = (tail + run) % capacity;
    }
    m_size += fits;
    const std::size_t dropped = bytes.size() - fits;
    m_dropped += dropped;
    return dropped;
}

std::size_t InputQueue::Take(std::span<std::uint8_t> out)
{
    const std::size_t n = std::min(out.size(), m_size);
    for (std::size_t done = 0; done < n;) {
        const std::size_t run = std::min(n - done, m_ring.size() - m_head);
        std::copy_n(m_ring.begin() + static_cast<std::ptrdiff_t>(m_head), run,
                    out.begin() + static_cast<std::ptrdiff_t>(done));
        done += run;
        m_head = (m_head + run) % m_ring.size();
    }
    m_size -= n;
    if (m_size == 0)
        m_head = 0;
    return n;
}

} // namespace port
