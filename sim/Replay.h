// A module whose line plays a recorded capture (capture/, docs/capture.md) back to the PC:
// quorvane-sim --replay FILE.
//
// The inbound units of the capture (what the module sent to its PC) go to the PC at their
// recorded times, measured from the capture's first unit and divided by the speed; the clock
// starts when a PC opens the port, or, with expect and a capture that begins with the PC's
// unit, when the PC sends its first bytes. What the PC sends meanwhile is cut into units the same way
// a recording does and logged; with expect, each is compared in order with the capture's
// outbound units, and the first difference (or an expected unit that never comes) ends the
// replay with a verdict naming it. Played the other way round (playOutbound), the capture's
// outbound units go to the PC and its inbound ones are expected: a capture taken at one
// station then plays the far station's traffic to a tool at the other.
#pragma once

#include "capture/Pcapng.h"
#include "capture/UnitSplitter.h"
#include "sim/Pty.h"
#include "sim/Radio.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::sim {

struct ReplayConfig
{
    std::filesystem::path file;
    double speed = 1.0;
    bool expect = false;
    bool playOutbound = false;
    // After the last unit is played, how long the PC may take for the units still expected.
    std::chrono::milliseconds expectWait{3000};
    Logger log;
};

class Replay
{
public:
    // Reads the capture and creates the pseudo-terminal. Throws std::runtime_error with the
    // reason when the file is no readable capture, std::system_error for the terminal.
    explicit Replay(ReplayConfig config);

    const std::string& slavePath() const { return m_pty.slavePath(); }
    std::size_t unitsToPlay() const { return m_play.size(); }

    // Plays the capture; returns when it is done (0: played, and with expect everything
    // matched; 1: a difference, logged) or when stop is set (0).
    int run(const std::atomic<bool>& stop);

private:
    struct TimedUnit
    {
        std::chrono::microseconds at; // from the capture's first unit
        std::vector<std::uint8_t> bytes;
    };
    // 0 while the PC's units match; 1 at the first difference.
    int takeFromPc(std::span<const std::uint8_t> bytes);
    void log(const std::string& text) const;

    ReplayConfig m_config;
    std::vector<TimedUnit> m_play;
    std::vector<std::vector<std::uint8_t>> m_expected;
    std::size_t m_matched = 0;
    bool m_pcFirst = false; // the clock starts at the PC's first bytes, not at its opening
    capture::UnitSplitter m_splitter;
    Pty m_pty;
};

} // namespace quorvane::sim
