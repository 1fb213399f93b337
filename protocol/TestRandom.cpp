/*
 * Draws test payloads, advancing the caller's generator, and computes the pause between packets.
 */
#include "protocol/TestRandom.h"

#include <bit>

namespace protocol {

std::array<std::uint8_t, kTestRandomBytes> DrawTestPayload(CTestRandom& random)
{
    std::array<std::uint8_t, kTestRandomBytes> payload{};
    for (auto& b : payload)
        b = static_cast<std::uint8_t>(random.Draw() & 0xFF);
    return payload;
}

int TestInterval(int v, bool master, int rpFlags)
{
    // The base runs from 50 to 1600 ms; v = 3 gives 200.
    int t = (v & 0x1F) * 50 + 50;
    if (master) {
        const unsigned repeaters = static_cast<unsigned>(rpFlags) & 0x7Fu;
        if (repeaters != 0)
            t += 350;
        // Flags 0x83 leave two repeater bits, so 350 + 2 * 350 = 1050 ms are added.
        t += 350 * std::popcount(repeaters);
    } else {
        t += 700;
    }
    return t;
}

} // namespace protocol
