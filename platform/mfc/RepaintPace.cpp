#include "platform/mfc/RepaintPace.h"

#include <algorithm>

namespace platform {
namespace {
RepaintCadence currentCadence;
} // namespace

void SetRepaintCadence(const RepaintCadence& cadence)
{
    currentCadence = cadence;
}

const RepaintCadence& CurrentRepaintCadence()
{
    return currentCadence;
}

bool RepaintPace::Request(Clock::time_point now)
{
    if (!Near(now)) {
        m_held = true;
        return false;
    }
    m_held = false;
    // Painted early, the next is due an interval after this one's time, so that pictures come
    // no more than once an interval however the wake-ups fall; painted late (by its timer, or
    // after a quiet spell), an interval after now, so that a picture painted by its timer
    // moves the next one's time towards the wake-up that comes after it, which then paints it.
    m_due = std::max(now, m_due) + m_cadence.interval;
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
