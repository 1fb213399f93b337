#include "platform/mfc/RepaintPace.h"

namespace platform {

bool RepaintPace::Request(Clock::time_point now)
{
    if (!Near(now)) {
        m_held = true;
        return false;
    }
    m_held = false;
    // Painted near its time, the next is due an interval after this one was: the pictures
    // keep their cadence of ten a second however the wake-ups fall. After a quiet spell the
    // cadence starts again from now.
    m_due = (now <= m_due + kRepaintSlack ? m_due : now) + kRepaintInterval;
    return true;
}

bool RepaintPace::Woke(Clock::time_point now)
{
    if (!m_held || !Near(now))
        return false;
    m_held = false;
    return true;
}

} // namespace platform
