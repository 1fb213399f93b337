// A module whose line plays a recorded capture (capture/, docs/capture.md) back to the PC:
// quorvane-sim --replay FILE.
//
// The inbound units of the capture (what the module sent to its PC) go to the PC at their
// recorded times, measured from the capture's first unit and divided by the speed; the clock
// starts when a PC opens the port, or, with expect and a capture that begins with the PC's
// unit, when the PC sends its first bytes. What the PC sends meanwhile is cut into units the
// same way a recording does and logged; with expect, each is compared in order with the
// capture's outbound units. Played the other way round (playOutbound), the capture's outbound
// units go to the PC and its inbound ones are expected: a capture taken at one station then
// plays the far station's traffic to a tool at the other.
//
// The verdict with expect: the first unit that differs, a unit still missing expectWait after
// it was due (its recorded time on the same clock; the first one of a capture that begins
// with the PC's unit is due when the PC opens the port), or a unit more than the capture
// within extraWait after everything was played and matched, is a difference (1); otherwise
// 0 once extraWait has passed. A PC that closes the port does not end the replay: its
// missing units do.
//
// Only interfaces of the recorder's link type are played; a capture with several of them
// needs the interface chosen. A capture that holds nothing to play, or nothing that the
// recorder could have written, is refused (ReplayRefused).
#pragma once

#include "capture/Pcapng.h"
#include "capture/UnitSplitter.h"
#include "sim/Pty.h"
#include "sim/Radio.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

struct ReplayConfig
{
    std::filesystem::path file;
    double speed = 1.0;
    bool expect = false;
    bool playOutbound = false;
    // How long after its due time a unit the PC should send may still come.
    std::chrono::milliseconds expectWait{3000};
    Logger log;
    // The capture's interface to play (its number in the file, from 0); needed only when the
    // capture holds several of the recorder's link type.
    std::optional<std::uint32_t> interface;
    // After everything was played and matched, how long a unit more than the capture still
    // counts as a difference before the verdict is 0.
    std::chrono::milliseconds extraWait{1000};
};

// A capture that cannot be replayed: no file, not pcapng, nothing to play, no interface or an
// ambiguous one, a time beyond any recording. The program exits 2 with the text.
class ReplayRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Replay
{
public:
    // Run() was stopped before it reached its verdict.
    static constexpr int kStopped = -1;
    // The longest time after its first unit that a recording's unit may carry.
    static constexpr std::chrono::hours kLongestRecording{366 * 24};

    // Reads the capture and creates the pseudo-terminal. Throws ReplayRefused when the capture
    // cannot be replayed, std::system_error for the terminal.
    explicit Replay(ReplayConfig config);

    const std::string& SlavePath() const { return m_pty.SlavePath(); }
    std::size_t UnitsToPlay() const { return m_play.size(); }
    std::size_t UnitsExpected() const { return m_expected.size(); }

    // Plays the capture. Returns 0 when everything was played and handed to the PC (with
    // expect: and the PC's units all matched), 1 at a difference (logged), kStopped when stop
    // was set before either.
    int Run(const std::atomic<bool>& stop);

private:
    struct TimedUnit
    {
        std::chrono::microseconds at; // from the capture's first unit, divided by the speed
        std::vector<std::uint8_t> bytes;
    };
    using Clock = std::chrono::steady_clock;

    void Load(const capture::CaptureFile& file);
    std::uint32_t ChooseInterface(const capture::CaptureFile& file) const;
    // 0 while the PC's units match; 1 at the first difference.
    int TakeFromPc(std::span<const std::uint8_t> bytes);
    // The verdict, once there is one.
    std::optional<int> Judge(Clock::time_point now);
    void ReportDropped();
    void Log(const std::string& text) const;

    ReplayConfig m_config;
    std::vector<TimedUnit> m_play;
    std::vector<TimedUnit> m_expected;
    std::size_t m_matched = 0;
    bool m_pcFirst = false; // the clock starts at the PC's first bytes, not at its opening
    capture::UnitSplitter m_splitter;

    // The state of Run().
    std::optional<Clock::time_point> m_opened; // a PC first opened the port
    std::optional<Clock::time_point> m_start;  // the clock of the recorded times
    std::optional<Clock::time_point> m_played; // every unit played and handed to the PC
    std::optional<Clock::time_point> m_matchedAll;
    std::size_t m_next = 0;
    std::size_t m_playedUnheard = 0; // units played while no PC had the port open

    Pty m_pty;
};

} // namespace sim
