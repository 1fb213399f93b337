// One station's link statistics: the receiver's figures for the test packets that arrive,
// the sender's figures for its own packets that an echoing far end returns, and a short
// history of both for a plot. The dialog and quorvane-cli each keep one.
//
// Usage:
//   LinkMonitor link;
//   link.OnTestPacketSent(packet, nowMs);  // after a test packet is handed to the port
//   link.OnPacketReceived(packet, nowMs);  // every complete packet that arrives
//   LinkFigures f = link.Figures(nowMs);   // f.receiver, f.echo
//   for (const LinkSample& s : link.History()) ...
//
// Every arriving test packet feeds both views: a packet that echoes one of ours is also a
// packet of the stream we receive, so both sets of figures stay meaningful whichever end
// runs the test. Times are milliseconds on any steady clock the caller chooses.
#pragma once

#include "link/EchoStats.h"
#include "link/ReceiverStats.h"

#include <cstdint>
#include <span>
#include <vector>

namespace linkstats {

struct LinkFigures
{
    ReceiverFigures receiver;
    EchoFigures echo;
};

// Cumulative counts at one moment, so that the loss between two samples is their difference.
struct LinkSample
{
    double ms = 0.0; // since the first packet after the last reset
    std::uint64_t rxReceived = 0, rxLost = 0;
    std::uint64_t echoAnswered = 0, echoLost = 0;
    double rttMeanMs = -1.0; // mean round trip of the echoes since the previous sample; -1: none
};

class LinkMonitor
{
public:
    static constexpr double kSamplePeriodMs = 2000.0;
    // When full, every other sample is dropped and the period doubles: any length of test
    // fits in fixed memory, at a coarser grain the longer it runs.
    static constexpr std::size_t kMaxSamples = 600;

    LinkMonitor() = default;
    LinkMonitor(const LinkMonitor&) = delete;
    LinkMonitor& operator=(const LinkMonitor&) = delete;

    void OnTestPacketSent(std::span<const std::uint8_t> packet, double nowMs);
    void OnPacketReceived(std::span<const std::uint8_t> packet, double nowMs);
    LinkFigures Figures(double nowMs) const;
    // Takes a sample now if a period has passed since the last (the window calls this on its
    // refresh so the plot moves while nothing arrives).
    void Tick(double nowMs);
    const std::vector<LinkSample>& History() const { return m_history; }
    // Clears the figures and the history.
    void Reset();
    // Bumped by every change, so a window can redraw only when something happened.
    std::uint64_t Revision() const { return m_revision; }

private:
    void Start(double nowMs);
    void Sample(double nowMs);

    ReceiverStats m_rx;
    EchoStats m_echo;
    std::vector<LinkSample> m_history;
    bool m_started = false;
    double m_originMs = 0.0;
    double m_periodMs = kSamplePeriodMs;
    double m_rttSumMs = 0.0;
    std::uint64_t m_rttCount = 0;
    std::uint64_t m_revision = 0;
};

} // namespace linkstats
