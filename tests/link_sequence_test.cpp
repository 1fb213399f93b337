// Test packets as a numbered sequence: the generator replica, the packet check and the
// position index.
#include "link/SequenceIndex.h"
#include "link/TestSequence.h"
#include "protocol/TestRandom.h"

#include <gtest/gtest.h>

namespace {
TEST(LinkSequence, PositionsFollowTheTransmitTestsGenerator)
{
    // The dialog's own generator, ticking as the transmit test does: 19 payload draws and
    // one interval draw per packet.
    CTestRandom random;
    for (std::uint64_t k = 0; k < 2000; ++k) {
        const auto payload = DrawTestPayload(random);
        // Keeps the generator in step with the replica, which counts 20 draws for each position.
        random.Draw();
        ASSERT_TRUE(std::equal(payload.begin(), payload.end(), TestPayloadAt(k).begin())) << "position " << k;
    }
    // Equal states mean that the replica and the generator also agree on everything drawn after
    // these 2000 packets.
    EXPECT_EQ(GeneratorStateAfter(2000 * kDrawsPerTick), random.State());
}

TEST(LinkSequence, FirstPacketOnTheLine)
{
    const TestPacketBytes expected = {0x02, 0x20, 0x14, 0x29, 0x23, 0xBE, 0x84, 0xE1, 0x6C, 0xD6, 0xAE, 0x52,
                                      0x90, 0x49, 0xF1, 0xF1, 0xBB, 0xE9, 0xEB, 0xB3, 0xA6, 0xDB, 0x63, 0x03};
    EXPECT_EQ(MakeTestPacket(TestPayloadAt(0)), expected);
}

TEST(LinkSequence, PayloadsRepeatAfterTheCycle)
{
    for (const std::uint64_t k : {0ull, 12345ull, kSequenceCycle - 1ull}) {
        // The position may lie past the end of the cycle; it wraps instead of being refused.
        EXPECT_EQ(TestPayloadAt(k + kSequenceCycle), TestPayloadAt(k));
        EXPECT_NE(TestPayloadAt(k + kSequenceCycle / 2), TestPayloadAt(k));
    }
}

TEST(LinkSequence, CheckTestPacketSortsEveryShape)
{
    const TestPacketBytes good = MakeTestPacket(TestPayloadAt(7));
    auto badSum = good;
    // Byte 22 is the checksum itself and byte 10 is payload: damage on either side of the
    // comparison must give the same BadChecksum.
    badSum[22] ^= 0x01;
    auto badPayload = good;
    badPayload[10] ^= 0x80;
    auto noEtx = good;
    noEtx[23] = 0x00;
    auto wrongLength = good;
    wrongLength[2] = 0x13;
    const std::vector<std::uint8_t> led = {0x02, 0x15, 0x02, 0x01, 0x01, 0x03};
    // The type byte alone makes this a test packet, so its missing payload is reported as
    // Malformed and not as NotTest.
    const std::vector<std::uint8_t> shortTest = {0x02, 0x20, 0x00, 0x03};
    // Has no type byte to look at, so the size must be checked before byte 1 is read.
    const std::vector<std::uint8_t> oneByte = {0x02};

    struct Case
    {
        const char* name;
        std::span<const std::uint8_t> packet;
        TestPacketKind kind;
    };
    const Case cases[] = {
        {"sound", good, TestPacketKind::Sound},
        {"checksum byte flipped", badSum, TestPacketKind::BadChecksum},
        {"payload byte flipped", badPayload, TestPacketKind::BadChecksum},
        {"no ETX", noEtx, TestPacketKind::Malformed},
        {"length byte not 20", wrongLength, TestPacketKind::Malformed},
        {"empty test packet", shortTest, TestPacketKind::Malformed},
        {"LED packet", led, TestPacketKind::NotTest},
        {"a lone STX", oneByte, TestPacketKind::NotTest},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckTestPacket(c.packet).kind, c.kind) << c.name;
    // The check also hands back the payload, which a position lookup can then take.
    EXPECT_EQ(CheckTestPacket(good).payload, TestPayloadAt(7));
}

TEST(LinkSequenceIndex, FindsPositionsNearAndFarIntoTheStream)
{
    // Starts with positions 0 to 1023 indexed. Of the list below, 1023 is the last one found
    // without growth and 1024 the first that needs it.
    SequenceIndex index(1024);
    // Far positions make the index grow; near ones are then found without growing it.
    for (const std::uint32_t k : {0u, 1u, 1023u, 1024u, 300000u, 5u, kSequenceCycle - 1u}) {
        const auto found = index.Find(TestPayloadAt(k));
        ASSERT_TRUE(found.has_value()) << k;
        EXPECT_EQ(*found, k);
        // A position can be found only once it is indexed, so the count has to lie above k.
        EXPECT_GT(index.IndexedPositions(), k);
    }
    // The last position of the cycle forces the index to its full size, and it must stop exactly
    // there, since payloads repeat beyond it.
    EXPECT_EQ(index.IndexedPositions(), kSequenceCycle);
}

TEST(LinkSequenceIndex, PayloadOfNoPositionIsNotFound)
{
    // Starts at 256 positions and may grow to 4096. A payload that is nowhere makes the index grow
    // to that limit before the search gives up, as the count below shows.
    SequenceIndex index(256, 4096);
    TestPayload foreign = TestPayloadAt(100);
    // The shared key leads the lookup to position 100, so only a comparison of the whole payload
    // can turn it down.
    foreign[18] ^= 0x55; // same four-byte key as position 100, different packet
    EXPECT_FALSE(index.Find(foreign).has_value());
    EXPECT_EQ(index.IndexedPositions(), 4096u);

    SequenceIndex lazy(256);
    // Position 5000 does exist, but false forbids growing the index. An empty result then means
    // only that the payload is not among the 256 positions indexed so far.
    EXPECT_FALSE(lazy.Find(TestPayloadAt(5000), false).has_value());
    EXPECT_EQ(lazy.IndexedPositions(), 256u);
}
} // namespace
