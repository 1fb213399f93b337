#include "platform/serial/ReceivePace.h"

#include <algorithm>

namespace platform {
namespace {
constexpr std::int64_t Ns(std::chrono::nanoseconds d)
{
    return d.count();
}
} // namespace

std::int64_t ReceivePace::RestBeforeWait(std::int64_t nowNs)
{
    const std::int64_t drained = m_readSinceWait.exchange(0);
    if (drained <= 0 || drained >= kBusyLineBytes)
        return 0;
    const bool steady = m_lastReportNs - m_streamStartNs >= Ns(kSteadyAfter);
    const std::int64_t paceNs = std::min<std::int64_t>(Ns(steady ? kSteadyReceivePace : kReceivePace),
                                                       m_reportIntervalNs / drained * kBusyLineBytes);
    return std::max<std::int64_t>(0, m_lastReportNs + paceNs - nowNs);
}

void ReceivePace::NoteReport(std::int64_t nowNs)
{
    m_reportIntervalNs = nowNs - m_lastReportNs.exchange(nowNs);
    if (m_reportIntervalNs > Ns(kStreamGap))
        m_streamStartNs = nowNs;
}

} // namespace platform
