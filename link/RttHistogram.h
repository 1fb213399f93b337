// Round-trip times in fixed memory: exact count, min and max, and quantiles from a
// logarithmic histogram.
//
// Usage:
//   RttHistogram h;  h.Add(42.5);  h.Quantile(0.5);  h.Quantile(0.95);
//
// 820 buckets, each 2% wider than the one before, cover 0.1 ms to about 19 minutes; a
// quantile is its bucket's geometric middle, so it is within 1% of the true value (clamped
// to the exact min and max). About 3.3 KB whatever the number of samples.
#pragma once

#include <array>
#include <cstdint>

namespace linkstats {

class RttHistogram
{
public:
    void Add(double ms);
    void Reset() { *this = RttHistogram{}; }

    std::uint64_t Count() const { return m_count; }
    double Min() const { return m_count != 0 ? m_min : 0.0; }
    double Max() const { return m_count != 0 ? m_max : 0.0; }
    // q in 0..1; 0 with no samples.
    double Quantile(double q) const;

private:
    static constexpr int kBuckets = 820;
    std::array<std::uint32_t, kBuckets> m_buckets{};
    std::uint64_t m_count = 0;
    double m_min = 0.0;
    double m_max = 0.0;
};

} // namespace linkstats
