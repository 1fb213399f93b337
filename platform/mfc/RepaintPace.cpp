#include "platform/mfc/RepaintPace.h"

#include <algorithm>

namespace platform {

bool RepaintPace::Request(Clock::time_point now)
{
    if (!Near(now)) {
        m_held = true;
        return false;
    }
    m_held = false;
    // Painted early, the next is due an interval after this one's time, so that pictures come
    // no more than ten a second however the wake-ups fall; painted late (by its timer, or
    // after a quiet spell), an interval after now. A steady stream's deliveries that fall
    // between two pictures, each painted by its timer, so come to paint them within a few
    // pictures: each timer's picture moves the next one's time kRepaintSlack later, towards
    // the next delivery, which then paints it. Keeping the cadence of the late pictures
    // instead kept them between the deliveries for as long as the stream lasted, a timer's
    // wake-up beside every delivery.
    m_due = std::max(now, m_due) + kRepaintInterval;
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
