// One packet on a session by the send rule: the bare packet in Slave mode, the addressed
// frame as one escaped SLIP frame in Master mode, in one write; its echo is the same packet
// coming back (in Master mode inside a frame of any address), and anything else is none.
#include "session/Send.h"
#include "session/Stop.h"
#include "tests/session/SessionOnPty.h"

namespace {
using namespace sessiontest;
using namespace std::chrono_literals;

// DA 0xC0 and a text of ESC: Master mode has both to escape.
const protocol::AddressedFrame kText = protocol::BuildTextFrame(0x00, 0xC0, "\xDB");
const ByteVector kTextPacket = {0x02, 0x16, 0x03, 0xDB, 0x0D, 0x0A, 0x03};
const ByteVector kTextMasterLine = {0xC0, 0x00, 0xDB, 0xDC, 0x02, 0x16, 0x03, 0xDB, 0xDD, 0x0D, 0x0A, 0x03, 0xC0};

class SessionSend : public SessionOnPty
{
protected:
    ~SessionSend() override { session::ClearStopRequest(); }
};

TEST_F(SessionSend, OnePacketGoesOutByTheSendRuleInOneWrite)
{
    for (const bool master : {false, true}) {
        KeptTap tap;
        session.SetTap(&tap);
        const ByteVector line = master ? kTextMasterLine : kTextPacket;
        const session::SendOutcome o = session::SendOnSession(session, kText, master, false, 0ms);
        session.SetTap(nullptr);
        EXPECT_EQ(o.code, session::kExitOk) << o.failure;
        EXPECT_EQ(o.sent, line) << "master " << master;
        EXPECT_EQ(Received(line.size()), line) << "master " << master;
        EXPECT_TRUE(pty.ReceiveAvailable().empty());
        EXPECT_EQ(tap.sent, std::vector<ByteVector>{line}) << "master " << master;
        EXPECT_FALSE(o.echoMs.has_value());
    }
}

TEST_F(SessionSend, TheEchoIsTheSamePacketComingBack)
{
    const ByteVector otherPacket = {0x02, 0x16, 0x03, 0xDB, 0x0D, 0x0A, 0x04};
    struct Case
    {
        const char* what;
        bool master;
        ByteVector back; // what the far end sends
        bool echo;
    };
    const Case cases[] = {
        {"the packet", false, kTextPacket, true},
        {"another packet", false, otherPacket, false},
        {"the packet among others", false, Joined({otherPacket, kTextPacket}), true},
        // Its DA is STX: the packet is read after the two address bytes.
        {"a frame from the far end's address",
         true,
         {0xC0, 0x00, 0x02, 0x02, 0x16, 0x03, 0xDB, 0xDD, 0x0D, 0x0A, 0x03, 0xC0},
         true},
        {"the packet bare in Master mode", true, kTextPacket, false},
        {"a frame with a bad escape", true, {0xC0, 0x80, 0x0A, 0x02, 0x16, 0x03, 0xDB, 0x0D, 0x0A, 0x03, 0xC0}, false},
    };
    for (const Case& c : cases) {
        Send(c.back);
        const session::SendOutcome o = session::SendOnSession(session, kText, c.master, true, 200ms);
        EXPECT_EQ(o.echoMs.has_value(), c.echo) << c.what;
        EXPECT_EQ(o.code, c.echo ? session::kExitOk : session::kExitNoAnswer) << c.what;
        EXPECT_EQ(o.failure, c.echo ? "" : "no echo came back within 200 ms") << c.what;
        const ByteVector line = c.master ? kTextMasterLine : kTextPacket;
        EXPECT_EQ(Received(line.size()), line) << c.what;
    }
}

TEST_F(SessionSend, NoEchoBecauseOfAStopOrAGoneDeviceSaysSo)
{
    session::RequestStop();
    session::SendOutcome o = session::SendOnSession(session, kText, false, true, 60s);
    EXPECT_EQ(o.code, session::kExitStopped);
    EXPECT_EQ(o.failure, "stopped before the echo came back");
    EXPECT_EQ(o.sent, kTextPacket) << "the packet went out before the wait";
    session::ClearStopRequest();

    pty.CloseMaster();
    o = session::SendOnSession(session, kText, false, true, 60s);
    EXPECT_EQ(o.code, session::kExitNoPort);
    EXPECT_TRUE(o.sent.empty());
    EXPECT_NE(o.failure, "");
}

} // namespace
