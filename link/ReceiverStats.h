// What a receiving station makes of the test packets that reach it.
//
// Usage:
//   ReceiverStats rx;
//   rx.OnPacket(packet, nowMs);          // every complete packet, from its STX; others are ignored
//   ReceiverFigures f = rx.Figures();
//
// Each test packet arrival is exactly one of: received (a new position, in order), out of
// order (a new position below the highest seen), duplicate (a position already received),
// stray (a position that fits no session, see below), corrupted (broken layout, bad
// checksum, or a payload found at no position). Lost positions are those in [first, last]
// never received; a corrupted or stray arrival does not fill its position.
//
// Memory is fixed: a window of the last kWindow positions below the highest remembers which
// arrived. A position that does not fit the session (more than kWindow below or above the
// highest, or position 0 again after later ones) is held until kAgreeing packets agree on
// it (each above the one before, by at most kAgreeGap):
//   - held packets below the highest mean the sender started again (its stream restarted at
//     0): the session so far is closed into the totals and a new one begins at the first;
//   - held packets far above the highest mean the link was down meanwhile: the session goes
//     on and the positions in between are lost.
// A packet that fits the session while packets are held settles them as what they are
// alone: a late repeat of position 0 as a duplicate, anything else as stray (a packet of
// another sender's stream, or a corruption that kept the checksum). Until then a held packet
// counts that way too, so the figures always add up to the arrivals. Sessions add up;
// first_seq and last_seq describe the current one. A packet that reorders by more than
// kWindow positions would be held; a radio link reorders by a few packets at most.
#pragma once

#include "link/WilsonInterval.h"

#include <array>
#include <cstdint>
#include <span>

namespace linkstats {

struct ReceiverFigures
{
    std::uint64_t arrivals = 0; // every test packet, whatever became of it
    std::uint64_t received = 0;
    std::uint64_t lost = 0;
    std::uint64_t corrupted = 0;
    std::uint64_t duplicates = 0;
    std::uint64_t outOfOrder = 0;
    std::uint64_t stray = 0; // sound packets of a position that no session took up
    std::uint64_t longestLostRun = 0;
    std::uint64_t lostRuns = 0;
    std::uint64_t sessions = 0; // 0 until the first position is known
    std::uint32_t firstSeq = 0; // of the current session
    std::uint32_t lastSeq = 0;  // the highest position of the current session
    LossEstimate loss;          // lost of received + lost
    double arrivalsPerMinute = 0.0;
};

class ReceiverStats
{
public:
    static constexpr std::uint32_t kWindow = 256;
    static constexpr std::size_t kAgreeing = 3;
    static constexpr std::uint32_t kAgreeGap = 16;

    // Held: kept aside until later packets show whether a new session or a jump begins.
    enum class Arrival { NotTest, Received, OutOfOrder, Duplicate, Corrupted, Held };

    Arrival OnPacket(std::span<const std::uint8_t> packet, double nowMs);
    ReceiverFigures Figures() const;
    void Reset();

private:
    struct Runs
    {
        std::uint64_t lost = 0;
        std::uint64_t longest = 0;
        std::uint64_t count = 0;
        std::uint64_t current = 0;
        void Note(bool received);
        void Close();
    };

    struct HeldPacket
    {
        std::uint32_t position;
        bool duplicate; // what it is if no session takes it up: a duplicate, else a stray
    };

    bool Seen(std::uint32_t position) const;
    bool IsDuplicate(std::uint32_t position) const;
    bool Fits(std::uint32_t position) const;
    bool AgreesWithHeld(std::uint32_t position) const;
    Arrival Hold(std::uint32_t position, bool duplicate);
    void SettleHeld();
    Arrival Accept(std::uint32_t position);
    void Mark(std::uint32_t position);
    void AdvanceTo(std::uint32_t position);
    void StartSession(std::uint32_t position);
    Runs SessionRuns() const;

    // Totals of the closed sessions.
    std::uint64_t m_closedReceived = 0, m_closedLost = 0, m_closedRuns = 0, m_closedLongest = 0;
    // All sessions.
    std::uint64_t m_arrivals = 0, m_corrupted = 0, m_duplicates = 0, m_outOfOrder = 0, m_stray = 0;
    std::uint64_t m_sessions = 0;
    std::array<HeldPacket, kAgreeing> m_held{};
    std::size_t m_heldCount = 0;
    double m_firstArrivalMs = 0.0, m_lastArrivalMs = 0.0;
    // The current session.
    std::uint64_t m_received = 0;
    std::uint32_t m_first = 0, m_highest = 0;
    Runs m_finalised;                                   // positions that have left the window
    std::array<std::uint64_t, kWindow / 64> m_window{}; // bit p % kWindow: position p arrived
};

} // namespace linkstats
