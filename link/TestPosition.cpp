#include "link/TestPosition.h"

namespace linkstats {

namespace {
constexpr std::uint32_t kMul = 214013u;
constexpr std::uint32_t kAdd = 2531011u;
constexpr std::uint32_t kLow24 = (1u << 24) - 1u;
// 5 * kInverseOf5 == 1 modulo 2^32, so also modulo 2^22.
constexpr std::uint32_t kInverseOf5 = 0xCCCCCCCDu;
static_assert(5u * kInverseOf5 == 1u);

std::uint8_t ByteOf(std::uint32_t state)
{
    return static_cast<std::uint8_t>(state >> 16);
}

// True when the draws after `state` (the state that gave payload[1]) give payload[2..18].
bool YieldsTheRest(std::uint32_t state, const TestPayload& payload)
{
    for (std::size_t i = 2; i < payload.size(); ++i) {
        state = state * kMul + kAdd;
        if (ByteOf(state) != payload[i])
            return false;
    }
    return true;
}
} // namespace

std::uint32_t GeneratorDistance(std::uint32_t from, std::uint32_t to)
{
    // Bit i of the state repeats every 2^(i+1) draws (the generator has full period modulo
    // every power of two), so bit i of the distance is decided once bits 0..i-1 agree: take
    // 2^i draws at once, as the squared step (mul, add), when bit i still differs.
    std::uint32_t mul = kMul, add = kAdd;
    std::uint32_t distance = 0;
    for (std::uint32_t bit = 1; ((from ^ to) & kLow24) != 0; bit <<= 1) {
        if (((from ^ to) & bit) != 0) {
            from = from * mul + add;
            distance |= bit;
        }
        add = (mul + 1u) * add;
        mul *= mul;
    }
    return distance & kLow24;
}

std::optional<std::uint32_t> PositionOf(const TestPayload& payload)
{
    // Candidates for the state after the first draw: bits 16..23 from the first byte, bits
    // 0..15 (`low`) free. The next state's low 24 bits are base + kMul * low (modulo 2^24),
    // and its bits 16..23 must be the second byte. Taken as a plain 64-bit sum, base +
    // kMul * low must so lie in a band [edge, edge + 2^16) where edge is the second byte
    // times 2^16 plus a multiple of 2^24. kMul is more than 2^16, so a band holds at most one
    // low: the smallest low that reaches the band, if it is still inside. About 836 bands
    // instead of 2^16 candidates, of which about 256 yield the second byte.
    const std::uint32_t first = std::uint32_t{payload[0]} << 16;
    const std::uint64_t base = (first * kMul + kAdd) & kLow24;
    const std::uint64_t highest = base + std::uint64_t{kMul} * 0xFFFFu;
    for (std::uint64_t edge = std::uint64_t{payload[1]} << 16; edge <= highest; edge += std::uint64_t{1} << 24) {
        const std::uint64_t low = edge <= base ? 0 : (edge - base + kMul - 1) / kMul;
        if (base + kMul * low >= edge + 0x10000u)
            continue;
        const std::uint32_t state = first | static_cast<std::uint32_t>(low);
        if (!YieldsTheRest(state * kMul + kAdd, payload))
            continue;
        // The state after draw 20k + 1 for the position k sought.
        const std::uint32_t ticks = (GeneratorDistance(1u, state) - 1u) & kLow24;
        if ((ticks & 3u) != 0)
            continue; // the bytes occur in the stream, but not at the start of a packet
        return ((ticks >> 2) * kInverseOf5) & (kSequenceCycle - 1u);
    }
    return std::nullopt;
}

} // namespace linkstats
