/*
 * Collects bytes into a line that ends at a carriage return; line feeds are skipped, and a line
 * too long for the buffer is dropped whole.
 */
#include "sim/LineCollector.h"

namespace sim {

LineCollector::Status LineCollector::Feed(std::uint8_t byte)
{
    // A completed line lasts only until the next byte, even a line feed, so it must be read before
    // Feed is called again.
    if (m_complete) {
        Reset();
    }
    if (byte == '\r') {
        bool dropped = m_overflow;
        m_complete = !dropped;
        if (dropped) {
            Reset();
            return Status::Dropped;
        }
        return Status::Complete;
    }
    if (byte == '\n') {
        return Status::Collecting;
    }
    if (m_len < m_buf.size()) {
        m_buf[m_len++] = byte;
    } else {
        m_overflow = true;
    }
    return Status::Collecting;
}

void LineCollector::Reset()
{
    m_len = 0;
    m_overflow = false;
    m_complete = false;
}

} // namespace sim
