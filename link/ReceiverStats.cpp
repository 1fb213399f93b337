#include "link/ReceiverStats.h"

#include "link/TestPosition.h"

#include <algorithm>

namespace linkstats {

void ReceiverStats::Runs::Note(bool received)
{
    if (received) {
        Close();
    } else {
        ++lost;
        ++current;
    }
}

void ReceiverStats::Runs::Close()
{
    if (current != 0) {
        ++count;
        longest = std::max(longest, current);
        current = 0;
    }
}

bool ReceiverStats::Seen(std::uint32_t position) const
{
    const std::uint32_t bit = position % kWindow;
    return ((m_window[bit / 64] >> (bit % 64)) & 1u) != 0;
}

void ReceiverStats::Mark(std::uint32_t position)
{
    const std::uint32_t bit = position % kWindow;
    m_window[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

bool ReceiverStats::IsDuplicate(std::uint32_t position) const
{
    return position <= m_highest && position >= m_first && m_highest - position < kWindow && Seen(position);
}

bool ReceiverStats::Fits(std::uint32_t position) const
{
    return position > m_highest ? position - m_highest <= kWindow : m_highest - position < kWindow;
}

bool ReceiverStats::AgreesWithHeld(std::uint32_t position) const
{
    const std::uint32_t last = m_held[m_heldCount - 1].position;
    return position > last && position - last <= kAgreeGap;
}

void ReceiverStats::StartSession(std::uint32_t position)
{
    // A session of one packet that nothing followed was a stray, not a sender's start.
    if (m_sessions != 0 && m_received == 1) {
        ++m_stray;
        --m_sessions;
    } else if (m_sessions != 0) {
        Runs runs = SessionRuns();
        m_closedReceived += m_received;
        m_closedLost += runs.lost;
        m_closedRuns += runs.count;
        m_closedLongest = std::max(m_closedLongest, runs.longest);
    }
    ++m_sessions;
    m_received = 1;
    m_first = m_highest = position;
    m_finalised = Runs{};
    m_window.fill(0);
    Mark(position);
}

ReceiverStats::Arrival ReceiverStats::Hold(std::uint32_t position, bool duplicate)
{
    m_held[m_heldCount++] = {position, duplicate};
    if (m_heldCount < kAgreeing)
        return Arrival::Held;
    // Enough packets agree: below the highest the sender started again, above it the link
    // was down for a while.
    const auto held = m_held;
    m_heldCount = 0;
    Arrival last = Arrival::Received;
    std::size_t i = 0;
    if (held[0].position <= m_highest)
        StartSession(held[i++].position);
    for (; i < kAgreeing; ++i)
        last = Accept(held[i].position);
    return last;
}

void ReceiverStats::SettleHeld()
{
    for (std::size_t i = 0; i < m_heldCount; ++i)
        ++(m_held[i].duplicate ? m_duplicates : m_stray);
    m_heldCount = 0;
}

ReceiverStats::Arrival ReceiverStats::Accept(std::uint32_t position)
{
    if (position > m_highest) {
        AdvanceTo(position);
        Mark(position);
        ++m_received;
        return Arrival::Received;
    }
    if (IsDuplicate(position)) {
        ++m_duplicates;
        return Arrival::Duplicate;
    }
    // A new position below the highest: late, but it fills its place.
    m_first = std::min(m_first, position);
    Mark(position);
    ++m_received;
    ++m_outOfOrder;
    return Arrival::OutOfOrder;
}

void ReceiverStats::AdvanceTo(std::uint32_t position)
{
    // Each step moves one position out of the window's bottom (its slot is the new top's).
    // A jump wider than the window finalises the whole window and counts the rest as one gap.
    const std::uint32_t steps = position - m_highest;
    const std::uint32_t slide = std::min(steps, kWindow);
    for (std::uint32_t i = 1; i <= slide; ++i) {
        const std::uint32_t top = m_highest + i;
        if (top >= kWindow && top - kWindow >= m_first)
            m_finalised.Note(Seen(top - kWindow));
        const std::uint32_t bit = top % kWindow;
        m_window[bit / 64] &= ~(std::uint64_t{1} << (bit % 64));
    }
    if (steps > kWindow) {
        // The positions above the old window that also left the new one were never received.
        const std::uint64_t gap = steps - kWindow;
        m_finalised.lost += gap;
        m_finalised.current += gap;
    }
    m_highest = position;
}

ReceiverStats::Arrival ReceiverStats::OnPacket(std::span<const std::uint8_t> packet, double nowMs)
{
    const TestPacketCheck check = CheckTestPacket(packet);
    if (check.kind == TestPacketKind::NotTest)
        return Arrival::NotTest;
    if (m_arrivals == 0)
        m_firstArrivalMs = nowMs;
    m_lastArrivalMs = nowMs;
    ++m_arrivals;

    std::optional<std::uint32_t> found;
    if (check.kind == TestPacketKind::Sound)
        found = PositionOf(check.payload);
    if (!found) {
        ++m_corrupted;
        return Arrival::Corrupted;
    }
    const std::uint32_t k = *found;
    if (m_sessions == 0) {
        StartSession(k);
        return Arrival::Received;
    }
    const bool fits = Fits(k);
    const bool duplicate = fits && IsDuplicate(k);
    if (fits && !duplicate) {
        SettleHeld();
        return Accept(k);
    }
    if (m_heldCount != 0 && AgreesWithHeld(k))
        return Hold(k, duplicate);
    // Position 0 again may be the sender's restart, or only a late repeat.
    if (!fits || k == 0) {
        SettleHeld();
        return Hold(k, duplicate);
    }
    ++m_duplicates;
    return Arrival::Duplicate;
}

ReceiverStats::Runs ReceiverStats::SessionRuns() const
{
    Runs runs = m_finalised;
    if (m_sessions == 0)
        return runs;
    const std::uint32_t bottom = m_highest >= kWindow - 1 ? m_highest - (kWindow - 1) : 0;
    for (std::uint32_t p = std::max(bottom, m_first); p <= m_highest; ++p)
        runs.Note(Seen(p));
    // The highest position always arrived, so every run is closed here.
    runs.Close();
    return runs;
}

ReceiverFigures ReceiverStats::Figures() const
{
    const Runs runs = SessionRuns();
    ReceiverFigures f;
    f.arrivals = m_arrivals;
    f.received = m_closedReceived + m_received;
    f.lost = m_closedLost + runs.lost;
    f.corrupted = m_corrupted;
    f.duplicates = m_duplicates;
    f.outOfOrder = m_outOfOrder;
    f.stray = m_stray;
    // Held packets count as what they are alone until later packets take them up.
    for (std::size_t i = 0; i < m_heldCount; ++i)
        ++(m_held[i].duplicate ? f.duplicates : f.stray);
    f.longestLostRun = std::max(m_closedLongest, runs.longest);
    f.lostRuns = m_closedRuns + runs.count;
    f.sessions = m_sessions;
    f.firstSeq = m_first;
    f.lastSeq = m_highest;
    f.loss = EstimateLoss(f.lost, f.received + f.lost);
    const double spanMs = m_lastArrivalMs - m_firstArrivalMs;
    if (m_arrivals >= 2 && spanMs > 0)
        f.arrivalsPerMinute = static_cast<double>(m_arrivals - 1) * 60000.0 / spanMs;
    return f;
}

void ReceiverStats::Reset()
{
    *this = ReceiverStats();
}

} // namespace linkstats
