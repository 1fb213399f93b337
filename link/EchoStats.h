// The sender's view when the far end sends every packet back (an echoing module or a
// loop-back): which of our test packets came home, and how long they took.
//
// Usage:
//   EchoStats echo;
//   echo.OnSent(packet, nowMs);              // each test packet as it goes out, from its STX
//   echo.OnReceived(packet, nowMs);          // every complete packet that arrives
//   EchoFigures f = echo.Figures(nowMs);
//
// An echo is matched to a sent packet by its content (the 19 random bytes), among the last
// kOutstanding packets sent; times come from the caller, the engine reads no clock. A packet
// is lost once a packet sent after it has been echoed (the link keeps the order of packets),
// once it is overdue by the time-out, or when later sends push it out of the outstanding
// ring; until then it is pending and counts neither way. An echo that comes after all is
// still received (and lost goes down). Echoes that match nothing sent are `unmatched`, a
// second echo of the same packet a duplicate. Fixed memory: the ring and the RTT histogram.
#pragma once

#include "link/RttHistogram.h"
#include "link/TestSequence.h"
#include "link/WilsonInterval.h"

#include <array>
#include <cstdint>
#include <span>

namespace linkstats {

struct RttSummary
{
    std::uint64_t count = 0;
    double min = 0.0, median = 0.0, p95 = 0.0, max = 0.0; // ms
};

struct EchoFigures
{
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    std::uint64_t lost = 0;
    std::uint64_t pending = 0; // sent, not yet echoed, still within the time-out
    std::uint64_t unmatched = 0;
    std::uint64_t duplicates = 0;
    LossEstimate loss; // lost of sent - pending
    RttSummary rtt;
};

class EchoStats
{
public:
    static constexpr std::size_t kOutstanding = 256;
    static constexpr double kDefaultTimeoutMs = 10000.0;

    enum class Echo { NotTest, Matched, Duplicate, Unmatched };

    explicit EchoStats(double timeoutMs = kDefaultTimeoutMs) : m_timeoutMs(timeoutMs) {}

    // Returns false for anything that is not a sound test packet (not counted as sent).
    bool OnSent(std::span<const std::uint8_t> packet, double nowMs);
    // With the round-trip time in ms when an echo matched.
    Echo OnReceived(std::span<const std::uint8_t> packet, double nowMs, double* rttMs = nullptr);
    EchoFigures Figures(double nowMs) const;
    void Reset() { *this = EchoStats(m_timeoutMs); }

private:
    struct Entry
    {
        TestPayload payload{};
        double sentMs = 0.0;
        bool used = false;
        bool answered = false;
    };

    double m_timeoutMs;
    std::array<Entry, kOutstanding> m_ring{};
    std::size_t m_next = 0;
    std::uint64_t m_sent = 0, m_received = 0, m_evictedLost = 0, m_unmatched = 0, m_duplicates = 0;
    RttHistogram m_rtt;
};

} // namespace linkstats
