// What arrives in transmit/receive mode, taken apart on a session: bare packets in Slave mode,
// SLIP frames whose packets follow two address bytes in Master mode, a bad frame dropped, a
// frame too short for a packet reported without one, reply lines in either mode; and a
// stream that is gone hands nothing more on.
#include "session/PacketStream.h"
#include "tests/session/SessionOnPty.h"

namespace {
using namespace sessiontest;
using namespace std::chrono_literals;

struct Seen
{
    std::vector<ByteVector> frames, packets, replies;

    session::PacketStream::Handlers Handlers()
    {
        const auto keep = [](std::vector<ByteVector>& into) {
            return [&into](session::Bytes bytes) { into.emplace_back(bytes.begin(), bytes.end()); };
        };
        return {keep(frames), keep(packets), keep(replies)};
    }
};

const ByteVector kLed = {0x02, 0x15, 0x02, 0x01, 0x01, 0x03};
// A text packet whose payload ends in CR LF and holds the SLIP bytes END and ESC.
const ByteVector kText = {0x02, 0x16, 0x04, 0xC0, 0xDB, 0x0D, 0x0A, 0x03};

TEST_F(SessionOnPty, APacketStreamInSlaveModeTakesBarePacketsAndReplyLines)
{
    Seen seen;
    const session::PacketStream stream(session, false, seen.Handlers());
    // A reply straight after a packet whose payload ended in CR LF is a line of its own.
    Send(Joined({BytesOf("%ID010\r\n"), kText, BytesOf("%DA020\r"), BytesOf("noise\r"), kLed}));
    ASSERT_TRUE(session.WaitUntil([&] { return seen.packets.size() == 2; }, 60s));
    EXPECT_EQ(seen.packets, (std::vector<ByteVector>{kText, kLed}));
    EXPECT_EQ(seen.replies, (std::vector<ByteVector>{BytesOf("%ID010"), BytesOf("%DA020")}));
    EXPECT_TRUE(seen.frames.empty());
}

TEST_F(SessionOnPty, APacketStreamInMasterModeTakesFramesAndDropsABadOne)
{
    Seen seen;
    const session::PacketStream stream(session, true, seen.Handlers());
    const ByteVector textFrame = Joined({{0x00, 0x14}, kText});
    // Its DA is STX: the packet is read after the two address bytes.
    const ByteVector ledFrame = Joined({{0x80, 0x02}, kLed});
    Send(Joined({// the text frame, its END and ESC bytes escaped
                 {0xC0, 0x00, 0x14, 0x02, 0x16, 0x04, 0xDB, 0xDC, 0xDB, 0xDD, 0x0D, 0x0A, 0x03, 0xC0},
                 // a frame with a bad escape is dropped up to the next END
                 {0x00, 0x14, 0xDB, 0x01, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03, 0xC0},
                 // too short for a packet: a frame, no packet
                 {0x01, 0x02, 0x03, 0xC0},
                 ledFrame,
                 {0xC0},
                 BytesOf("%RP003\r")}));
    ASSERT_TRUE(session.WaitUntil([&] { return seen.replies.size() == 1; }, 60s));
    EXPECT_EQ(seen.frames, (std::vector<ByteVector>{textFrame, {0x01, 0x02, 0x03}, ledFrame}));
    EXPECT_EQ(seen.packets, (std::vector<ByteVector>{kText, kLed}));
    EXPECT_EQ(seen.replies, (std::vector<ByteVector>{BytesOf("%RP003")}));
}

// The session outlives the stream: what comes afterwards goes to nobody, and the next
// stream starts with what comes after it.
TEST_F(SessionOnPty, AStreamThatIsGoneHandsNothingOn)
{
    Seen first;
    {
        const session::PacketStream stream(session, false, first.Handlers());
        Send(kLed);
        ASSERT_TRUE(session.WaitUntil([&] { return first.packets.size() == 1; }, 60s));
        // Half a packet, left behind.
        Send({0x02, 0x16, 0x03, 'a'});
        EXPECT_FALSE(session.WaitUntil([] { return false; }, 50ms));
    }
    Send({'b', 0x0D, 0x03});
    EXPECT_FALSE(session.WaitUntil([] { return false; }, 50ms));
    EXPECT_EQ(first.packets.size(), 1u);

    Seen second;
    const session::PacketStream stream(session, false, second.Handlers());
    Send(kText);
    ASSERT_TRUE(session.WaitUntil([&] { return !second.packets.empty(); }, 60s));
    EXPECT_EQ(second.packets, (std::vector<ByteVector>{kText}));
}

} // namespace
