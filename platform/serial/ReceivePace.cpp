/*
 * Works out how long a wait for received bytes rests, from the bytes drained since the wait before
 * and the times NoteReport recorded.
 */
#include "platform/serial/ReceivePace.h"

#include <algorithm>
#include <mutex>

namespace platform {
namespace {
std::mutex paceMutex;
ReceivePaceFigures currentPace;
} // namespace

void SetReceivePace(const ReceivePaceFigures& figures)
{
    std::lock_guard guard(paceMutex);
    currentPace = figures;
}

ReceivePaceFigures CurrentReceivePace()
{
    std::lock_guard guard(paceMutex);
    return currentPace;
}

ReceivePace::ReceivePace(const ReceivePaceFigures& figures)
    : m_paceNs(figures.pace.count()), m_steadyPaceNs(figures.steadyPace.count()),
      m_steadyAfterNs(figures.steadyAfter.count()), m_streamGapNs(figures.streamGap.count()),
      m_busyLineBytes(figures.busyLineBytes)
{
}

std::int64_t ReceivePace::RestBeforeWait(std::int64_t nowNs)
{
    const std::int64_t drained = m_readSinceWait.exchange(0);
    // With all-zero figures this holds for every drain, so no wait rests.
    if (drained <= 0 || drained >= m_busyLineBytes)
        return 0;
    const bool steady = m_lastReportNs - m_streamStartNs >= m_steadyAfterNs;
    // With 100 bytes drained, a 10 ms report interval and busyLineBytes 400, the rate bound is 40
    // ms and replaces a pace of 50 ms.
    const std::int64_t paceNs =
        std::min<std::int64_t>(steady ? m_steadyPaceNs : m_paceNs, m_reportIntervalNs / drained * m_busyLineBytes);
    return std::max<std::int64_t>(0, m_lastReportNs + paceNs - nowNs);
}

void ReceivePace::NoteReport(std::int64_t nowNs)
{
    m_reportIntervalNs = nowNs - m_lastReportNs.exchange(nowNs);
    if (m_reportIntervalNs > m_streamGapNs)
        m_streamStartNs = nowNs;
}

} // namespace platform
