/*
 * Turns a loss count into a percentage with a 95% Wilson score interval; a total of zero returns
 * the default estimate.
 */
#include "link/WilsonInterval.h"

#include <algorithm>
#include <cmath>

namespace linkstats {

LossEstimate EstimateLoss(std::uint64_t lost, std::uint64_t total)
{
    LossEstimate e;
    if (total == 0)
        return e;
    constexpr double z = 1.959963984540054; // the two-sided 95% normal quantile
    const double n = static_cast<double>(total);
    // Capping lost at total keeps p * (1 - p) from going negative under the square root.
    const double p = static_cast<double>(std::min(lost, total)) / n;
    const double z2n = z * z / n;
    const double centre = (p + z2n / 2) / (1 + z2n);
    const double half = z * std::sqrt(p * (1 - p) / n + z2n / (4 * n)) / (1 + z2n);
    e.pct = 100 * p;
    e.low = 100 * std::max(0.0, centre - half);
    e.high = 100 * std::min(1.0, centre + half);
    return e;
}

} // namespace linkstats
