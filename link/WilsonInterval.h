// Loss as a percentage with its 95% Wilson score interval.
//
// Usage:
//   LossEstimate e = EstimateLoss(lost, total);   // e.pct, e.low, e.high, all in %
//
// The Wilson interval stays inside 0..100 and is honest for small counts and for no loss at
// all (0 lost of 10 gives 0 .. 27.8 %), where the plain p +- 1.96 sqrt(p(1-p)/n) collapses.
#pragma once

#include <cstdint>

namespace linkstats {

struct LossEstimate
{
    double pct = 0.0;
    double low = 0.0;
    double high = 100.0; // nothing counted yet: anything is possible
};

LossEstimate EstimateLoss(std::uint64_t lost, std::uint64_t total);

} // namespace linkstats
