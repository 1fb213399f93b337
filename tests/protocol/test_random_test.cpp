// The transmit test's random source and the interval rule.
#include "app/QuorvaneDlg.h"
#include "protocol/TestRandom.h"

#include <gtest/gtest.h>

using namespace protocol;

namespace {
TEST(ProtocolTestRandom, SequenceFromSeedOne)
{
    CTestRandom r;
    // These are the numbers that rand() of the Microsoft C runtime gives after srand(1).
    EXPECT_EQ(r.Draw(), 41);
    EXPECT_EQ(r.Draw(), 18467);
    EXPECT_EQ(r.Draw(), 6334);
    EXPECT_EQ(r.Draw(), 26500);
    EXPECT_EQ(r.Draw(), 19169);
}

TEST(ProtocolTestRandom, FirstTickPayloadAndInterval)
{
    CTestRandom r;
    const auto payload = DrawTestPayload(r);
    // Each byte is the low eight bits of one draw, in order: 41 is 0x29, and 18467 is 0x4823,
    // which leaves 0x23.
    const std::array<std::uint8_t, kTestRandomBytes> expected = {0x29, 0x23, 0xBE, 0x84, 0xE1, 0x6C, 0xD6,
                                                                 0xAE, 0x52, 0x90, 0x49, 0xF1, 0xF1, 0xBB,
                                                                 0xE9, 0xEB, 0xB3, 0xA6, 0xDB};
    EXPECT_EQ(payload, expected);
    const int v = r.Draw();
    // The low five bits of v, the twentieth draw, are 28, so the interval is 750 + 28 * 50 = 2150
    // as Slave and 50 + 28 * 50 = 1450 as master.
    EXPECT_EQ(TestInterval(v, false, 0), 2150);
    EXPECT_EQ(TestInterval(v, true, 0), 1450);
}

TEST(ProtocolTestRandom, ProcessGeneratorStartsAtSeedOne)
{
    // This holds only while nothing in the same process has drawn from the shared generator
    // earlier.
    EXPECT_EQ(g_testRandom.State(), 1u);
}

TEST(ProtocolTestRandom, IntervalByModeAndRepeaterBits)
{
    struct Case
    {
        bool master;
        int rpFlags;
        int lowest;  // v & 0x1F == 0
        int highest; // v & 0x1F == 31
    };
    // As master, n set bits among the low seven add 350 * (n + 1) to the base of 50, and no set
    // bit adds nothing: 0x41 has two, so 50 + 1050 = 1100.
    const Case cases[] = {
        {false, 0x00, 750, 2300}, {false, 0xFF, 750, 2300}, // Slave: flags do not matter
        {true, 0x00, 50, 1600},   {true, 0x80, 50, 1600},   // D/U adds nothing
        {true, 0x01, 750, 2300},  {true, 0x40, 750, 2300},  {true, 0x41, 1100, 2650},
        {true, 0xC1, 1100, 2650}, {true, 0x7F, 2850, 4400}, {true, 0xFF, 2850, 4400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TestInterval(0, c.master, c.rpFlags), c.lowest) << c.master << " " << c.rpFlags;
        // Only the low five bits of the draw count.
        EXPECT_EQ(TestInterval(0x7FE0 | 31, c.master, c.rpFlags), c.highest) << c.master << " " << c.rpFlags;
    }
}
} // namespace
