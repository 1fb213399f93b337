// The radio-packet parser's step, on a parser of each test's own, and the readers that
// take a complete packet apart.
#include "protocol/PacketParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace protocol;

namespace {
using Bytes = std::vector<std::uint8_t>;

// The length of the packet each byte completes, 0 where it completes none.
std::vector<int> Feed(PacketParser& parser, const Bytes& bytes)
{
    // A result's position names the byte that produced it. The parser comes by reference, so a
    // later call carries on where this one stopped.
    std::vector<int> results;
    for (std::uint8_t b : bytes)
        results.push_back(static_cast<int>(parser.Step(b).size()));
    return results;
}

TEST(ProtocolPacketParser, ResultsByteByByte)
{
    struct Case
    {
        const char* name;
        Bytes input;
        std::vector<int> results;
    };
    // A packet is 02, a command byte, the payload length, the payload and 03, so its size is the
    // length plus 4. In the second case the length 2 makes the first 03 payload and only the
    // second one the end: 2 + 4 = 6.
    const Case cases[] = {
        {"noise before STX is dropped", {0x55, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03}, {0, 0, 0, 0, 0, 0, 6}},
        {"ETX value as payload", {0x02, 0x15, 0x02, 0x02, 0x03, 0x03}, {0, 0, 0, 0, 0, 6}},
        {"empty payload", {0x02, 0x20, 0x00, 0x03}, {0, 0, 0, 4}},
        {"wrong end drops the packet", {0x02, 0x15, 0x02, 0x01, 0x01, 0x00}, {0, 0, 0, 0, 0, 0}},
        // The STX standing where the ETX was due is not a new start.
        {"wrong end is no new STX", {0x02, 0x20, 0x00, 0x02, 0x20, 0x00, 0x03}, {0, 0, 0, 0, 0, 0, 0}},
        {"two packets back to back",
         {0x02, 0x20, 0x00, 0x03, 0x02, 0x16, 0x01, 0x41, 0x03},
         {0, 0, 0, 4, 0, 0, 0, 0, 5}},
    };
    for (const Case& c : cases) {
        PacketParser parser;
        EXPECT_EQ(Feed(parser, c.input), c.results) << c.name;
        // Complete or dropped, a packet leaves the parser waiting for the next 02, so no case may
        // end in the middle of one.
        EXPECT_EQ(parser.state, PKT_WAIT_STX) << c.name;
    }
}

// The span points into the parser's own buf, so it lives no longer than the parser, and code that
// keeps the bytes must copy them. It holds the framing bytes too, not just the payload.
TEST(ProtocolPacketParser, CompletedPacketIsAViewOfTheBufferFromItsStart)
{
    PacketParser parser;
    const Bytes packet{0x02, 0x16, 0x04, 0x41, 0x42, 0x0D, 0x0A, 0x03};
    std::span<const std::uint8_t> completed;
    for (std::uint8_t b : packet)
        completed = parser.Step(b);
    EXPECT_EQ(completed.data(), parser.buf.data());
    EXPECT_EQ(Bytes(completed.begin(), completed.end()), packet);
}

TEST(ProtocolPacketParser, PacketContinuesAcrossFeedsUntilReset)
{
    PacketParser parser;
    EXPECT_EQ(Feed(parser, {0x02, 0x15, 0x02}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(parser.state, PKT_PAYLOAD);
    // Two payload bytes are still due, so the first 03 counts as data; the 01 fills the payload
    // and the last 03 closes the packet, 6 bytes over both calls.
    EXPECT_EQ(Feed(parser, {0x03, 0x01, 0x03}), (std::vector<int>{0, 0, 6}));
    EXPECT_EQ(Feed(parser, {0x02, 0x15}), (std::vector<int>{0, 0}));
    parser.Reset();
    EXPECT_EQ(parser.state, PKT_WAIT_STX);
    EXPECT_EQ(parser.length, 0);
    // From the start state the bytes of the cut packet's rest are no packet.
    EXPECT_EQ(Feed(parser, {0x02, 0x01, 0x01, 0x03}), (std::vector<int>{0, 0, 0, 0}));
}

TEST(ProtocolPacketParser, LargestPacketFillsTheBufferExactly)
{
    PacketParser parser;
    Bytes packet{0x02, 0x16, static_cast<std::uint8_t>(kMaxPacketPayload)};
    packet.insert(packet.end(), kMaxPacketPayload, 0x41);
    packet.push_back(0x03);
    // Three bytes come before the payload and one after it, so kPktBufSize has to equal
    // kMaxPacketPayload + 4 and neither constant can change alone.
    EXPECT_EQ(Feed(parser, packet).back(), kPktBufSize);
}

TEST(ProtocolPacketParser, OversizedLengthDropsThePacketAndWaitsForStx)
{
    for (int length : {253, 255}) {
        PacketParser parser;
        Bytes input{0x02, 0x16, static_cast<std::uint8_t>(length)};
        input.insert(input.end(), 300, 0x41); // never stored: no STX among them
        const auto results = Feed(parser, input);
        EXPECT_EQ(std::count(results.begin(), results.end(), 0), static_cast<long>(results.size()));
        EXPECT_EQ(parser.state, PKT_WAIT_STX);
        EXPECT_LE(parser.length, kPktBufSize);
        // The refused packet must not block the parser: the next one, with an empty payload,
        // completes at 4 bytes.
        EXPECT_EQ(Feed(parser, {0x02, 0x20, 0x00, 0x03}).back(), 4) << length;
    }
}

TEST(ProtocolPacketParser, LedCommandNeedsTwoPayloadBytes)
{
    const auto on = LedCommandOf(Bytes{0x02, 0x15, 0x02, 0x01, 0x01, 0x03});
    ASSERT_TRUE(on.has_value());
    EXPECT_EQ(on->led, 1);
    EXPECT_EQ(on->state, 1);
    EXPECT_FALSE(LedCommandOf(Bytes{0x02, 0x15, 0x01, 0x02, 0x03}).has_value());
    EXPECT_FALSE(LedCommandOf(Bytes{0x02, 0x15, 0x00, 0x03}).has_value());
}

TEST(ProtocolPacketParser, ReceivedTextStopsAtLineEndZeroOrPayloadEnd)
{
    // ReceivedTextOf is given a complete packet, so the payload gets its framing here. The length
    // is cast to one byte, which limits a payload to 255.
    auto packet = [](const Bytes& payload) {
        Bytes p;
        p.reserve(payload.size() + 4);
        p.push_back(0x02);
        p.push_back(0x16);
        p.push_back(static_cast<std::uint8_t>(payload.size()));
        for (std::uint8_t b : payload)
            p.push_back(b);
        p.push_back(0x03);
        return p;
    };
    const Bytes long120(120, 'A');
    struct Case
    {
        Bytes payload;
        std::string shown;
    };
    // The first line end or zero wins: 48 49 0D 0A is cut at the 0D, 41 00 42 at the 00. With
    // neither, the payload length ends the text, and 120 characters are cut to 100.
    const Case cases[] = {
        {{0x48, 0x49, 0x0A, 0x4A, 0x4B}, "HI"},
        {{0x48, 0x49, 0x0D, 0x0A}, "HI"},
        {{0x41, 0x00, 0x42, 0x0D, 0x0A}, "A"},
        {{0x41, 0x42}, "AB"}, // no line end: only the packet's own bytes, never the ETX
        {{}, ""},
        {long120, std::string(100, 'A')},
    };
    for (const Case& c : cases) {
        const Bytes p = packet(c.payload);
        EXPECT_EQ(std::string(ReceivedTextOf(p)), c.shown);
    }
}
} // namespace
