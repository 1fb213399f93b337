// Test packets as a numbered sequence: the generator replica, the packet check and the
// position of a payload.
#include "link/TestPosition.h"
#include "link/TestSequence.h"
#include "protocol/TestRandom.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace linkstats;

namespace {
TEST(LinkSequence, PositionsFollowTheTransmitTestsGenerator)
{
    // The dialog's own generator, ticking as the transmit test does: 19 payload draws and
    // one interval draw per packet.
    protocol::CTestRandom random;
    for (std::uint64_t k = 0; k < 2000; ++k) {
        const auto payload = protocol::DrawTestPayload(random);
        // The interval draw has no use here but must be taken: without it the second payload would
        // start at draw 19 instead of 20 and every later position would be off.
        random.Draw();
        ASSERT_TRUE(std::equal(payload.begin(), payload.end(), TestPayloadAt(k).begin())) << "position " << k;
    }
    // Compares the whole state after 40000 draws, which the payload bytes alone do not show.
    EXPECT_EQ(GeneratorStateAfter(2000 * kDrawsPerTick), random.State());
}

TEST(LinkSequence, FirstPacketOnTheLine)
{
    // Start byte, type 0x20, length 0x14 = 20 (19 payload bytes and the checksum), payload in
    // bytes 3 to 21, checksum in byte 22, ETX. The checksum is the sum of bytes 1 to 21 modulo
    // 256: here 3171 mod 256 = 99 = 0x63.
    const TestPacketBytes expected = {0x02, 0x20, 0x14, 0x29, 0x23, 0xBE, 0x84, 0xE1, 0x6C, 0xD6, 0xAE, 0x52,
                                      0x90, 0x49, 0xF1, 0xF1, 0xBB, 0xE9, 0xEB, 0xB3, 0xA6, 0xDB, 0x63, 0x03};
    EXPECT_EQ(MakeTestPacket(TestPayloadAt(0)), expected);
}

TEST(LinkSequence, PayloadsRepeatAfterTheCycle)
{
    for (const std::uint64_t k : {0ull, 12345ull, kSequenceCycle - 1ull}) {
        EXPECT_EQ(TestPayloadAt(k + kSequenceCycle), TestPayloadAt(k));
        // Half a cycle on, the payload must differ, so a constant twice the real period would fail
        // here.
        EXPECT_NE(TestPayloadAt(k + kSequenceCycle / 2), TestPayloadAt(k));
    }
}

TEST(LinkSequence, CheckTestPacketSortsEveryShape)
{
    const TestPacketBytes good = MakeTestPacket(TestPayloadAt(7));
    auto badSum = good;
    badSum[22] ^= 0x01;
    auto badPayload = good;
    badPayload[10] ^= 0x80;
    auto noEtx = good;
    noEtx[23] = 0x00;
    auto wrongLength = good;
    // This breaks the checksum as well, since the length byte is part of the sum. The expected
    // Malformed therefore also pins the order of the checks: shape first, checksum second.
    wrongLength[2] = 0x13;
    const std::vector<std::uint8_t> led = {0x02, 0x15, 0x02, 0x01, 0x01, 0x03};
    const std::vector<std::uint8_t> shortTest = {0x02, 0x20, 0x00, 0x03};
    const std::vector<std::uint8_t> oneByte = {0x02};

    struct Case
    {
        const char* name;
        // The span does not own its bytes; the arrays and vectors above have to outlive the table.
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
    EXPECT_EQ(CheckTestPacket(good).payload, TestPayloadAt(7));
}

// Positions across the cycle: its ends, a power of two where the low 16 bits of the
// state wrap, and a spread of random ones.
TEST(LinkPosition, FindsEveryKindOfPosition)
{
    // A packet takes 20 draws, so position 1 << 14 starts at draw 20 * 16384 = 5 * 65536, where
    // the low 16 bits are back at their starting value and only the higher bits tell it from
    // position 0.
    std::vector<std::uint32_t> positions = {
        0, 1, 2, 19, 1u << 14, 1u << 16, (1u << 16) + 1, kSequenceCycle / 2, kSequenceCycle - 2, kSequenceCycle - 1};
    std::mt19937 random(19);
    for (int i = 0; i < 200; ++i)
        positions.push_back(random() % kSequenceCycle);
    for (const std::uint32_t k : positions) {
        const std::optional<std::uint32_t> found = PositionOf(TestPayloadAt(k));
        // Ends the test on a miss, because dereferencing an empty optional below would be
        // undefined.
        ASSERT_TRUE(found.has_value()) << "position " << k;
        EXPECT_EQ(*found, k);
    }
    // A sender past the end of the cycle repeats its payloads from position 0.
    EXPECT_EQ(PositionOf(TestPayloadAt(kSequenceCycle + 5)), 5u);
}

TEST(LinkPosition, PayloadsOfNoPositionAreNotFound)
{
    std::vector<std::pair<std::string, TestPayload>> cases;
    std::mt19937 random(7);
    // 19 random bytes could in principle form a real payload, but the fixed seed gives the same
    // bytes on each run, so the outcome cannot vary.
    for (int i = 0; i < 20; ++i) {
        TestPayload bytes{};
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        cases.emplace_back("random bytes " + std::to_string(i), bytes);
    }
    for (const std::uint32_t k : {0u, 77u, kSequenceCycle - 1}) {
        // One flipped bit in each payload byte in turn, so a lookup that ignored some byte would
        // return a position here instead of nothing.
        for (std::size_t i = 0; i < kLinkPayloadBytes; ++i) {
            TestPayload flipped = TestPayloadAt(k);
            flipped[i] ^= static_cast<std::uint8_t>(1u << (i % 8));
            cases.emplace_back("position " + std::to_string(k) + ", byte " + std::to_string(i) + " flipped", flipped);
        }
    }
    // 19 bytes of the stream that start one draw to either side of a packet's start: the
    // generator does yield them, but at no packet.
    for (const std::uint64_t draws : {std::uint64_t{1}, std::uint64_t{19}, 20 * std::uint64_t{123456} + 1}) {
        // Packets start at draws that are multiples of 20. Draws 1 and 19 lie just after the start
        // of packet 0 and just before that of packet 1; the third lies one past the start of
        // packet 123456.
        std::uint32_t state = GeneratorStateAfter(draws);
        TestPayload shifted{};
        for (auto& b : shifted)
            b = static_cast<std::uint8_t>(GeneratorDraw(state) & 0xFF);
        cases.emplace_back("stream bytes from draw " + std::to_string(draws), shifted);
    }
    for (const auto& [name, payload] : cases)
        EXPECT_FALSE(PositionOf(payload).has_value()) << name;
}

TEST(LinkPosition, RoundTripOverALargeSample)
{
    std::mt19937 random(2026);
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t k = random() % kSequenceCycle;
        ASSERT_EQ(PositionOf(TestPayloadAt(k)), std::optional<std::uint32_t>(k)) << "position " << k;
    }
}

TEST(LinkPosition, DistanceInvertsTheJumpAhead)
{
    // Distances are counted modulo 2^24. Going back from the state after 1 draw takes 16777215
    // draws forward; for 0 draws the outer modulo turns 2^24 into 0.
    for (const std::uint64_t draws : {0ull, 1ull, 2ull, 255ull, 65536ull, 1234567ull, (1ull << 24) - 1}) {
        EXPECT_EQ(GeneratorDistance(1u, GeneratorStateAfter(draws)), draws) << draws;
        EXPECT_EQ(GeneratorDistance(GeneratorStateAfter(draws), 1u), ((1ull << 24) - draws) % (1ull << 24)) << draws;
    }
}
} // namespace
