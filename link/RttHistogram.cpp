/*
 * Counts round-trip times in logarithmic buckets, then answers a quantile by walking the
 * cumulative counts up to its rank.
 */
#include "link/RttHistogram.h"

#include <algorithm>
#include <cmath>

namespace linkstats {

namespace {
constexpr double kFloorMs = 0.1;
constexpr double kGrowth = 1.02;
const double kLogGrowth = std::log(kGrowth);
} // namespace

void RttHistogram::Add(double ms)
{
    if (!std::isfinite(ms))
        return;
    ms = std::max(ms, 0.0);
    int bucket = 0;
    // For 42.5 ms, ln(425) / ln(1.02) is about 305.6, so bucket 305, whose middle is about 42.4
    // ms. Longer times than the table covers land in the last bucket.
    if (ms > kFloorMs)
        bucket = std::min(kBuckets - 1, static_cast<int>(std::log(ms / kFloorMs) / kLogGrowth));
    // A bucket saturates rather than wraps on a test that runs for years.
    if (m_buckets[static_cast<std::size_t>(bucket)] != UINT32_MAX)
        ++m_buckets[static_cast<std::size_t>(bucket)];
    m_min = m_count == 0 ? ms : std::min(m_min, ms);
    m_max = m_count == 0 ? ms : std::max(m_max, ms);
    ++m_count;
}

double RttHistogram::Quantile(double q) const
{
    if (m_count == 0)
        return 0.0;
    // Summed from the buckets rather than taken from m_count, which keeps growing after a bucket
    // saturates and could put the rank out of reach.
    std::uint64_t total = 0;
    for (const auto c : m_buckets)
        total += c;
    // The smallest bucket whose cumulative count reaches ceil(q * total).
    const auto rank =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(std::clamp(q, 0.0, 1.0) * total)));
    std::uint64_t seen = 0;
    for (int i = 0; i < kBuckets; ++i) {
        seen += m_buckets[static_cast<std::size_t>(i)];
        if (seen >= rank) {
            const double middle = kFloorMs * std::pow(kGrowth, i + 0.5);
            return std::clamp(middle, m_min, m_max);
        }
    }
    return m_max;
}

} // namespace linkstats
