// The transmit test's random source and its interval rule.
//
// A 15-bit linear congruential generator: each draw sets state = state * 214013 + 2531011
// (modulo 2^32) and yields bits 16..30 of the new state (0..32767). The dialog owns the
// process's one generator (g_testRandom, app/QuorvaneDlg.h), seeded 1 at program start and
// never reseeded, so every run sends the same payloads at the same intervals.
#pragma once

#include "protocol/PacketFrames.h"

#include <array>
#include <cstdint>

namespace protocol {

class CTestRandom
{
public:
    explicit CTestRandom(std::uint32_t seed = 1) : m_nState(seed) {}

    int Draw()
    {
        m_nState = m_nState * 214013u + 2531011u;
        return static_cast<int>((m_nState >> 16) & 0x7FFF);
    }
    std::uint32_t State() const { return m_nState; }

private:
    std::uint32_t m_nState;
};

// 19 draws, their low bytes in the order drawn: the payload of one test packet.
std::array<std::uint8_t, kTestRandomBytes> DrawTestPayload(CTestRandom& random);

// The pause before the next test packet, in ms, from the 20th draw v of a tick:
// (v & 0x1F) * 50 + 50. In Master mode 350 more when any repeater bit (0x7F) is set and
// 350 more per repeater bit set; the D/U bit 0x80 adds nothing. In Slave mode 700 more.
int TestInterval(int v, bool master, int rpFlags);

} // namespace protocol
