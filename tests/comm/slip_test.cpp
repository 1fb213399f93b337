// SLIP on the port: stuffing into the transmit buffer, frames on the line, the process-wide
// decoder handing frames to the owner, and a frame that spans deliveries. (The decoder's
// step itself: tests/protocol/slip_decoder_test.cpp.)
#include "comm/SLIP.h"
#include "platform/core/MessageBox.h"
#include "tests/support/Bytes.h"
#include "tests/support/PortOwner.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <string>

using namespace protocol;

namespace {
using testsupport::Bytes;
using testsupport::Concat;
using testsupport::Repeat;
} // namespace

TEST(SlipEncode, StuffsEndAndEscOnly)
{
    struct Case
    {
        Bytes data;
        Bytes stuffed;
    };
    const Case cases[] = {
        {{0x01, 0xC0, 0xDB, 0x02}, {0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0x02}},
        {{}, {}},
        {{0xDC, 0xDD, 0x00, 0xFF}, {0xDC, 0xDD, 0x00, 0xFF}},
        {{0xC0, 0xC0}, {0xDB, 0xDC, 0xDB, 0xDC}},
    };
    CSLIP slip;
    for (const Case& c : cases) {
        slip.BeginTx();
        for (BYTE b : c.data)
            EXPECT_EQ(slip.PutStuffed(b), 1);
        EXPECT_EQ(Bytes(g_txBuf.begin(), g_txBuf.begin() + g_nTxLen), c.stuffed);
        EXPECT_EQ(SlipFrameLength(c.data), static_cast<int>(c.stuffed.size()) + 2);
    }
}

TEST(SlipSend, ClosedPortShowsTheBoxWritesNothingAndReturnsZero)
{
    std::vector<std::pair<std::string, UINT>> boxes;
    AfxSetMessageBoxHook([&](std::string_view text, std::string_view, UINT type) {
        boxes.emplace_back(std::string(text), type);
        return IDCONTINUE;
    });
    PortOwner owner;
    CSLIP slip;
    slip.SetPortParams(owner.Handle(), 1, 9600, 8, 0, 0);
    const BYTE data[] = {0x41};
    g_nTxLen = 0;
    EXPECT_EQ(slip.SendFrame(1, data), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Serial Port has not been set.");
    EXPECT_EQ(boxes[0].second, MB_CANCELTRYCONTINUE);
    EXPECT_EQ(g_nTxLen, 0);
    EXPECT_TRUE(owner.tx.empty());
    AfxSetMessageBoxHook(nullptr);
}

class SlipOnLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_port.SetPortParams(m_owner.Handle(), 1, 38400, 8, 0, 0);
        ASSERT_EQ(m_port.OpenPort(), 1);
    }

    PtyPair m_pty;
    PortOwner m_owner;
    CSLIP m_port;
};

TEST_F(SlipOnLine, ThreadedFramesOnTheLine)
{
    struct Case
    {
        Bytes data;
        Bytes line;
    };
    const Case cases[] = {
        {{0x01, 0xC0, 0xDB, 0x02}, {0xC0, 0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0x02, 0xC0}},
        {{}, {0xC0, 0xC0}},
        {{0x00, 0xFF, 0x02, 0x15, 0x02, 0x02, 0x01, 0x03},
         {0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x02, 0x01, 0x03, 0xC0}},
        // The largest frame that fits the 256-byte buffer: 127 escaped bytes.
        {Repeat(0xC0, 127), Concat({{0xC0},
                                    [] {
                                        Bytes b;
                                        for (int i = 0; i < 127; ++i)
                                            b.insert(b.end(), {0xDB, 0xDC});
                                        return b;
                                    }(),
                                    {0xC0}})},
    };
    for (const Case& c : cases) {
        m_owner.tx.clear();
        EXPECT_EQ(m_port.SendFrame(static_cast<int>(c.data.size()), c.data.data()), 1);
        ASSERT_EQ(m_owner.tx.size(), 1u);
        EXPECT_EQ(m_owner.tx[0], c.line) << "reported as written, delimiters and escapes included";
        EXPECT_EQ(m_pty.Receive(c.line.size()), c.line);
    }
}

TEST_F(SlipOnLine, ThreadedFrameThatWouldNotFitIsNotSent)
{
    const Bytes data = Repeat(0xDB, 128); // 2 + 256 bytes on the line
    m_owner.tx.clear();
    EXPECT_EQ(m_port.SendFrame(static_cast<int>(data.size()), data.data()), 0);
    EXPECT_TRUE(m_owner.tx.empty());
    EXPECT_TRUE(m_pty.ReceiveAvailable().empty());
    EXPECT_EQ(m_port.SendFrame(-1, data.data()), 0);
}

// The received-bytes handler feeds the decoder, as the main dialog does in Master mode:
// a frame whose halves arrive in separate deliveries comes out once, whole.
TEST_F(SlipOnLine, ThreadedFrameSplitAcrossDeliveries)
{
    m_owner.onMessage = [&](UINT message, const Bytes& bytes) {
        if (message == WM_COMM_RXDATA)
            for (BYTE b : bytes)
                m_port.DecodeByte(b);
    };
    m_pty.Send({0xC0, 0x01, 0xDB});
    ASSERT_TRUE(WaitFor([&] { return m_owner.Received().size() == 3; }));
    EXPECT_TRUE(m_owner.frames.empty());
    m_pty.Send({0xDC, 0x02, 0xC0});
    ASSERT_TRUE(WaitFor([&] { return !m_owner.frames.empty(); }));
    EXPECT_GE(m_owner.rx.size(), 2u);
    EXPECT_EQ(m_owner.frames, (std::vector<Bytes>{{0x01, 0xC0, 0x02}}));
}

// DecodeByte is the process-wide decoder with the owner window behind it: the frame goes
// to the owner inside the call that reads its closing END, which returns its length.
TEST(SlipDecode, DecodeByteHandsTheFrameToTheOwnerAndReturnsItsLength)
{
    PortOwner owner;
    CSLIP slip;
    slip.SetPortParams(owner.Handle(), 1, 9600, 8, 0, 0);
    const Bytes in = {0xC0, 0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0x02, 0xC0};
    std::vector<int> results;
    for (BYTE b : in) {
        results.push_back(slip.DecodeByte(b));
        EXPECT_EQ(owner.frames.size(), results.back() != 0 ? 1u : 0u);
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 4}));
    EXPECT_EQ(owner.frames, (std::vector<Bytes>{{0x01, 0xC0, 0xDB, 0x02}}));
    EXPECT_EQ(Bytes(g_slipBuf.begin(), g_slipBuf.begin() + 4), (Bytes{0x01, 0xC0, 0xDB, 0x02}));
    EXPECT_EQ(g_nSlipState, SLIP_DONE);
}
