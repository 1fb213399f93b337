// When a dialog repaints: at most once per `interval` of its cadence. The figures are the
// program's (SetRepaintCadence); this is the mechanism only. The first request after a quiet
// spell is painted at once, so a click or a key shows without delay.
//
// A request that comes too soon is held. It is painted by the first wake-up of the event
// loop from `slack` before it is due on (whatever woke the loop anyway: a delivery of
// received bytes, input, another timer), and by a timer of its own `slack` after it is due
// when nothing else wakes the loop. So the pictures come at most once per interval, each
// within the slack of its time.
#pragma once

#include <chrono>

namespace platform {

// All zero (the default): every request is painted at once, and every text that changes
// with the traffic is shown at once.
struct RepaintCadence
{
    std::chrono::nanoseconds interval{0};
    std::chrono::nanoseconds slack{0};
    // How often a text that changes with the traffic is shown at most
    // (SetWidgetTextCoalesced): a multi-line pane's, and a label's.
    std::chrono::nanoseconds paneText{0};
    std::chrono::nanoseconds labelText{0};
};

// The cadence of the dialogs made from now on. User-interface thread only.
void SetRepaintCadence(const RepaintCadence& cadence);
const RepaintCadence& CurrentRepaintCadence();

class RepaintPace
{
public:
    using Clock = std::chrono::steady_clock;

    explicit RepaintPace(const RepaintCadence& cadence) : m_cadence(cadence) {}

    // A repaint is asked for at now: true when it is to be painted now; false when it is
    // held.
    bool Request(Clock::time_point now);
    // The event loop woke at now: true when the held repaint is to be painted now; it is
    // then no longer held (the caller asks for it again).
    bool Woke(Clock::time_point now);
    // The held repaint's timer fired: it is no longer held.
    void Release() { m_held = false; }
    // A repaint is held; it is painted at the latest at TimerAt().
    bool Held() const { return m_held; }
    Clock::time_point TimerAt() const { return m_due + m_cadence.slack; }

private:
    bool Near(Clock::time_point now) const { return now >= m_due - m_cadence.slack; }

    const RepaintCadence m_cadence;
    Clock::time_point m_due{};
    bool m_held = false;
};

} // namespace platform
