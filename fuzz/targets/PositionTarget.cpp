/*
 * Both checks run through CheckedPositionOf, which takes PositionOf's answer and regenerates the
 * payload from it. FuzzPosition calls it first with the bare mask, then with a generated payload
 * that the mask has altered.
 */
#include "fuzz/targets/PositionTarget.h"

#include "fuzz/targets/FuzzCheck.h"
#include "link/TestPosition.h"
#include "link/TestSequence.h"

#include <algorithm>
#include <optional>

using namespace linkstats;

namespace {
std::optional<std::uint32_t> CheckedPositionOf(const TestPayload& payload)
{
    const std::optional<std::uint32_t> position = PositionOf(payload);
    if (position) {
        FUZZ_CHECK(*position < kSequenceCycle);
        FUZZ_CHECK(TestPayloadAt(*position) == payload);
    }
    return position;
}
} // namespace

int FuzzPosition(const std::uint8_t* data, std::size_t size)
{
    TestPayload mask{};
    std::copy_n(data, std::min<std::size_t>(size, mask.size()), mask.begin());
    CheckedPositionOf(mask);
    // Inputs under 23 bytes stop here, which keeps the four reads through p inside the data.
    if (size < mask.size() + 4)
        return 0;

    const std::uint8_t* p = data + mask.size();
    const std::uint32_t given = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    TestPayload payload = TestPayloadAt(given);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] ^= mask[i];
    const std::optional<std::uint32_t> found = CheckedPositionOf(payload);
    // Other masks carry no expectation beyond the helper's. The modulo matters for large
    // positions: given = kSequenceCycle + 5 must be found as 5.
    if (std::ranges::all_of(mask, [](std::uint8_t b) { return b == 0; }))
        FUZZ_CHECK(found == given % kSequenceCycle);
    return 0;
}
