/*
 * Feeds test packets to the receiver and echo statistics and keeps a thinned history of their
 * cumulative counts. A packet that counts bumps the revision, starts the clock if it isn't
 * running, then lets Tick decide whether a sample is due. Start must precede Tick, which reads the
 * last history entry.
 */
#include "link/LinkMonitor.h"

namespace linkstats {

void LinkMonitor::OnTestPacketSent(std::span<const std::uint8_t> packet, double nowMs)
{
    if (!m_echo.OnSent(packet, nowMs))
        return;
    ++m_revision;
    Start(nowMs);
    Tick(nowMs);
}

void LinkMonitor::OnPacketReceived(std::span<const std::uint8_t> packet, double nowMs)
{
    // Packets of other types stop here, so they neither reach the echo matching nor start the
    // clock.
    if (m_rx.OnPacket(packet, nowMs) == ReceiverStats::Arrival::NotTest)
        return;
    double rtt = 0.0;
    if (m_echo.OnReceived(packet, nowMs, &rtt) == EchoStats::Echo::Matched) {
        m_rttSumMs += rtt;
        ++m_rttCount;
    }
    ++m_revision;
    Start(nowMs);
    Tick(nowMs);
}

LinkFigures LinkMonitor::Figures(double nowMs) const
{
    return {m_rx.Figures(), m_echo.Figures(nowMs)};
}

void LinkMonitor::Start(double nowMs)
{
    // The plot's clock starts with the first packet; its first sample is the empty start.
    if (m_started)
        return;
    m_started = true;
    m_originMs = nowMs;
    m_history.push_back(LinkSample{});
}

void LinkMonitor::Tick(double nowMs)
{
    if (!m_started)
        return;
    // Once started, the history is never empty: Start pushes one sample and thinning keeps index
    // 0.
    if (nowMs - m_originMs - m_history.back().ms >= m_periodMs)
        Sample(nowMs);
}

void LinkMonitor::Sample(double nowMs)
{
    const LinkFigures f = Figures(nowMs);
    LinkSample s;
    s.ms = nowMs - m_originMs;
    s.rxReceived = f.receiver.received;
    s.rxLost = f.receiver.lost;
    s.echoAnswered = f.echo.received;
    s.echoLost = f.echo.lost;
    s.rttMeanMs = m_rttCount != 0 ? m_rttSumMs / static_cast<double>(m_rttCount) : -1.0;
    m_rttSumMs = 0.0;
    m_rttCount = 0;
    if (m_history.size() >= kMaxSamples) {
        // Keep the first sample and every other one after it.
        std::size_t kept = 1;
        // With 600 samples, indices 0, 2, ... 598 survive as 300, and a 2000 ms period becomes
        // 4000.
        for (std::size_t i = 2; i < m_history.size(); i += 2)
            m_history[kept++] = m_history[i];
        m_history.resize(kept);
        m_periodMs *= 2;
    }
    m_history.push_back(s);
    ++m_revision;
}

void LinkMonitor::Reset()
{
    m_rx.Reset();
    m_echo.Reset();
    m_history.clear();
    m_started = false;
    m_periodMs = kSamplePeriodMs;
    m_rttSumMs = 0.0;
    m_rttCount = 0;
    // The revision keeps counting across a reset, so a caller comparing it notices the cleared
    // figures.
    ++m_revision;
}

} // namespace linkstats
