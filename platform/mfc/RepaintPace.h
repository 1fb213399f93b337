// When a dialog repaints: in a cadence of kRepaintInterval (ten times a second). Received
// frames change counters, panes and lamps many thousand times a second; repainting the
// window for each made painting the largest cost of the receive path. The first request
// after a quiet spell is painted at once, so a click or a key shows without delay.
//
// A request that comes too soon is held. It is painted by the first wake-up of the event
// loop from kRepaintSlack before it is due on (the reader's deliveries, nearly always: a
// steady stream is delivered every 100 ms, each delivery a little later than the interval
// after the one before, so each falls on or just after the picture's time and paints it),
// and by a timer of its own kRepaintSlack after it is due when nothing else wakes the loop.
// A timer due just between two deliveries was a wake-up of the user-interface thread of
// its own, ten a second, for nothing but the picture that the next delivery could have
// painted. The pictures come at most ten a second, each within kRepaintSlack of its time
// (so 90 to 120 ms apart).
#pragma once

#include <chrono>

namespace platform {

inline constexpr std::chrono::milliseconds kRepaintInterval{100};
inline constexpr std::chrono::milliseconds kRepaintSlack{10};

class RepaintPace
{
public:
    using Clock = std::chrono::steady_clock;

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
    Clock::time_point TimerAt() const { return m_due + kRepaintSlack; }

private:
    bool Near(Clock::time_point now) const { return now >= m_due - kRepaintSlack; }

    Clock::time_point m_due{};
    bool m_held = false;
};

} // namespace platform
