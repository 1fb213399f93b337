// The frames that the senders build: text, LED and test packets behind their two
// address bytes.
#include "protocol/PacketFrames.h"
#include "protocol/SlipDecoder.h"
#include "protocol/SlipEncoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace protocol;

namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes Of(std::span<const std::uint8_t> s)
{
    return {s.begin(), s.end()};
}

TEST(ProtocolPacketFrames, LedFrameCarriesAddressThenPacket)
{
    const AddressedFrame f = BuildLedFrame(0, 255, 2, 1);
    EXPECT_EQ(Of(f.Frame()), (Bytes{0x00, 0xFF, 0x02, 0x15, 0x02, 0x02, 0x01, 0x03}));
    EXPECT_EQ(Of(f.Packet()), (Bytes{0x02, 0x15, 0x02, 0x02, 0x01, 0x03}));
}

// The send rule: Slave mode puts the bare packet on the line, Master mode the whole frame,
// address bytes included, as one SLIP frame; address and payload bytes that are SLIP's
// own are escaped, and what a SLIP decoder takes back is the frame itself.
TEST(ProtocolPacketFrames, PacketLineIsTheBarePacketOrOneSlipFrame)
{
    struct Case
    {
        AddressedFrame frame;
        bool master;
        Bytes line;
    };
    const Case cases[] = {
        {BuildLedFrame(0, 5, 1, 1), false, {0x02, 0x15, 0x02, 0x01, 0x01, 0x03}},
        {BuildLedFrame(0, 5, 1, 1), true, {0xC0, 0x00, 0x05, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03, 0xC0}},
        {BuildLedFrame(0xC0, 0xDB, 0xC0, 0xDB), false, {0x02, 0x15, 0x02, 0xC0, 0xDB, 0x03}},
        {BuildLedFrame(0xC0, 0xDB, 0xC0, 0xDB),
         true,
         {0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 0x02, 0x15, 0x02, 0xDB, 0xDC, 0xDB, 0xDD, 0x03, 0xC0}},
    };
    for (const Case& c : cases) {
        const PacketLine line = PacketLineOf(c.frame, c.master);
        EXPECT_EQ(Of(line.View()), c.line);
        if (!c.master)
            continue;
        SlipDecoder decoder;
        Bytes decoded;
        for (std::uint8_t b : line.View())
            if (const auto frame = decoder.Step(b); !frame.empty())
                decoded = Of(frame);
        EXPECT_EQ(decoded, Of(c.frame.Frame()));
    }

    // The longest frame, every byte escaped, still fits the line buffer.
    const std::string text(kMaxTextBytes, '\xC0');
    const PacketLine longest = PacketLineOf(BuildTextFrame(0xDB, 0xC0, text), true);
    EXPECT_EQ(longest.length, SlipFrameLength(BuildTextFrame(0xDB, 0xC0, text).Frame()));
}

TEST(ProtocolPacketFrames, SlipFrameThatDoesNotFitIsNotWritten)
{
    const Bytes data{0x01, 0xC0, 0x02};
    std::array<std::uint8_t, 5> small{};
    small.fill(0x55);
    EXPECT_EQ(EncodeSlipFrame(data, small), 0);
    EXPECT_EQ(Of(small), Bytes(5, 0x55));
    std::array<std::uint8_t, 6> exact{};
    EXPECT_EQ(EncodeSlipFrame(data, exact), 6);
    EXPECT_EQ(Of(exact), (Bytes{0xC0, 0x01, 0xDB, 0xDC, 0x02, 0xC0}));
}

TEST(ProtocolPacketFrames, AddressBytesAreTheLowEightBits)
{
    const AddressedFrame f = BuildLedFrame(0x181, 0x1FE, 3, 0);
    EXPECT_EQ(f.bytes[0], 0x81);
    EXPECT_EQ(f.bytes[1], 0xFE);
}

TEST(ProtocolPacketFrames, TextFrames)
{
    struct Case
    {
        std::string text;
        Bytes packet;
    };
    const std::string twenty(20, 'x');
    Bytes twentyPacket{0x02, 0x16, 22};
    twentyPacket.insert(twentyPacket.end(), 20, 'x');
    twentyPacket.insert(twentyPacket.end(), {0x0D, 0x0A, 0x03});
    const Case cases[] = {
        {"", {0x02, 0x16, 0x02, 0x0D, 0x0A, 0x03}},
        {"AB", {0x02, 0x16, 0x04, 0x41, 0x42, 0x0D, 0x0A, 0x03}},
        // Two Hangul syllables in CP949 ("가나"): four bytes on the wire.
        {"\xB0\xA1\xB3\xAA", {0x02, 0x16, 0x06, 0xB0, 0xA1, 0xB3, 0xAA, 0x0D, 0x0A, 0x03}},
        {twenty, twentyPacket},
        // More than the edit allows is cut to 20 bytes rather than overrunning the frame.
        {twenty + "yz", twentyPacket},
    };
    for (const Case& c : cases) {
        const AddressedFrame f = BuildTextFrame(0, 255, c.text);
        EXPECT_EQ(Of(f.Packet()), c.packet) << c.text;
        EXPECT_EQ(f.length, static_cast<int>(c.packet.size()) + 2) << c.text;
        EXPECT_EQ(f.bytes[0], 0x00);
        EXPECT_EQ(f.bytes[1], 0xFF);
    }
}

TEST(ProtocolPacketFrames, TestFrameEndsWithChecksumAndEtx)
{
    const std::array<std::uint8_t, kTestRandomBytes> random = {0x29, 0x23, 0xBE, 0x84, 0xE1, 0x6C, 0xD6,
                                                               0xAE, 0x52, 0x90, 0x49, 0xF1, 0xF1, 0xBB,
                                                               0xE9, 0xEB, 0xB3, 0xA6, 0xDB};
    const AddressedFrame f = BuildTestFrame(0, 255, random);
    const Bytes expected{0x00, 0xFF, 0x02, 0x20, 0x14, 0x29, 0x23, 0xBE, 0x84, 0xE1, 0x6C, 0xD6, 0xAE,
                         0x52, 0x90, 0x49, 0xF1, 0xF1, 0xBB, 0xE9, 0xEB, 0xB3, 0xA6, 0xDB, 0x63, 0x03};
    EXPECT_EQ(Of(f.Frame()), expected);
}

TEST(ProtocolPacketFrames, TestChecksumWrapsModulo256)
{
    std::array<std::uint8_t, kTestRandomBytes> random{};
    random.fill(0xFF);
    const AddressedFrame f = BuildTestFrame(0, 0, random);
    // 0x34 + 19 * 0xFF = 0x34 + 0x12ED, modulo 256: 0x21.
    EXPECT_EQ(f.bytes[24], 0x21);
    EXPECT_EQ(f.length, kTestFrameBytes);
}
} // namespace
