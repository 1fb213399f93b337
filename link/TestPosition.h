// Which test packet a payload is: its position in the stream of a freshly started sender,
// found from the 19 payload bytes alone, with no table.
//
// Usage:
//   if (std::optional<std::uint32_t> k = PositionOf(check.payload)) ...   // TestPayloadAt(*k) == payload
//
// The payload of position k is the low byte of draws 20k + 1 .. 20k + 19 of the generator
// (state 1 before the first draw), and a draw's low byte is bits 16..23 of the new state.
// Those bits depend only on the state's low 24 bits, so the search works modulo 2^24:
//   1. The first byte gives bits 16..23 of the state after draw 20k + 1, leaving 2^16
//      choices for bits 0..15. The second byte is bits 16..23 of the next state, which is a
//      linear function of those bits; it rules out all but about 256 choices, found
//      directly (one per band of the function's values, about 836 bands) rather than by
//      trying all 2^16. Each is then checked against the remaining 17 bytes.
//   2. For a state that yields all 19 bytes, the number of draws from state 1 to it follows
//      bit by bit (the step's square, fourth power, ... set one more bit of the distance
//      each: 24 steps for 24 bits).
//   3. That distance is 20k + 1 modulo 2^24, which gives k modulo kSequenceCycle; a distance
//      that is not 1 more than a multiple of 4 is no packet's start.
// A few hundred bytes of stack and a few thousand steps at most (microseconds).
#pragma once

#include "link/TestSequence.h"

#include <cstdint>
#include <optional>

namespace linkstats {

// The position k (0 <= k < kSequenceCycle) whose payload this is, or nullopt when no
// position's payload is these 19 bytes.
std::optional<std::uint32_t> PositionOf(const TestPayload& payload);

// The number of draws (modulo 2^24) that take the generator's low 24 bits from `from` to `to`.
std::uint32_t GeneratorDistance(std::uint32_t from, std::uint32_t to);

} // namespace linkstats
