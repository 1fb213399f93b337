/*
 * Sent payloads go into a ring, and arriving packets are matched against it by content. m_next is
 * the slot for the next send, so OnReceived and Figures both step back from it to see the newest
 * entry first. Sends and echoes update the counters, while pending and overdue are worked out
 * afresh in Figures, which changes nothing; a late echo can therefore still move a packet from
 * lost to received.
 */
#include "link/EchoStats.h"

namespace linkstats {

bool EchoStats::OnSent(std::span<const std::uint8_t> packet, double nowMs)
{
    const TestPacketCheck check = CheckTestPacket(packet);
    if (check.kind != TestPacketKind::Sound)
        return false;
    Entry& slot = m_ring[m_next];
    // Once overwritten, this entry can't be matched, so its loss is final.
    if (slot.used && !slot.answered)
        ++m_evictedLost;
    slot = Entry{check.payload, nowMs, true, false};
    m_next = (m_next + 1) % kOutstanding;
    ++m_sent;
    return true;
}

EchoStats::Echo EchoStats::OnReceived(std::span<const std::uint8_t> packet, double nowMs, double* rttMs)
{
    const TestPacketCheck check = CheckTestPacket(packet);
    if (check.kind == TestPacketKind::NotTest)
        return Echo::NotTest;
    if (check.kind == TestPacketKind::Sound) {
        // Newest first: an echo usually answers one of the last few packets.
        for (std::size_t i = 1; i <= kOutstanding; ++i) {
            // Adding kOutstanding keeps the unsigned index from wrapping below zero: m_next = 0
            // and i = 1 give slot 255.
            Entry& e = m_ring[(m_next + kOutstanding - i) % kOutstanding];
            if (!e.used || e.payload != check.payload)
                continue;
            if (e.answered) {
                ++m_duplicates;
                return Echo::Duplicate;
            }
            e.answered = true;
            ++m_received;
            const double rtt = nowMs - e.sentMs;
            m_rtt.Add(rtt);
            if (rttMs != nullptr)
                *rttMs = rtt;
            return Echo::Matched;
        }
    }
    // Packets that are neither NotTest nor Sound also end here.
    ++m_unmatched;
    return Echo::Unmatched;
}

EchoFigures EchoStats::Figures(double nowMs) const
{
    EchoFigures f;
    f.sent = m_sent;
    f.received = m_received;
    f.unmatched = m_unmatched;
    f.duplicates = m_duplicates;
    std::uint64_t overdue = 0;
    bool laterAnswered = false;
    for (std::size_t i = 1; i <= kOutstanding; ++i) {
        const Entry& e = m_ring[(m_next + kOutstanding - i) % kOutstanding];
        if (!e.used)
            continue;
        // With A, B, C sent and B answered, the walk finds C pending, then B, then A overdue even
        // within its time-out.
        if (e.answered)
            laterAnswered = true;
        else if (laterAnswered || nowMs - e.sentMs >= m_timeoutMs)
            ++overdue;
        else
            ++f.pending;
    }
    f.lost = m_evictedLost + overdue;
    f.loss = EstimateLoss(f.lost, f.sent - f.pending);
    f.rtt.count = m_rtt.Count();
    f.rtt.min = m_rtt.Min();
    f.rtt.median = m_rtt.Quantile(0.5);
    f.rtt.p95 = m_rtt.Quantile(0.95);
    f.rtt.max = m_rtt.Max();
    return f;
}

} // namespace linkstats
