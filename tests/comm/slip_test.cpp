// SLIP framing: stuffing, frames on the line, the decoder's tables, and a frame that spans
// deliveries.
#include "comm/SLIP.h"
#include "platform/core/MessageBox.h"
#include "support/Bytes.h"
#include "support/PortOwner.h"
#include "support/PtyPair.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <string>

using namespace protocol;

namespace {
using testsupport::Bytes;
using testsupport::Concat;
using testsupport::Repeat;

// The frames that a fresh decoder makes of these bytes.
std::vector<Bytes> Decode(SlipDecoder& decoder, const Bytes& in)
{
    std::vector<Bytes> frames;
    for (BYTE b : in)
        if (const auto frame = decoder.Step(b); !frame.empty())
            frames.emplace_back(frame.begin(), frame.end());
    return frames;
}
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

TEST(SlipDecode, FramesFromTheTables)
{
    struct Case
    {
        const char* what;
        Bytes in;
        std::vector<Bytes> frames;
    };
    const std::vector<Case> cases = {
        {"escapes", {0xC0, 0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0x02, 0xC0}, {{0x01, 0xC0, 0xDB, 0x02}}},
        {"escape first", {0xC0, 0xDB, 0xDC, 0x41, 0xC0}, {{0xC0, 0x41}}},
        {"empty frame", {0xC0, 0xC0}, {}},
        {"run of ENDs", {0xC0, 0xC0, 0xC0, 0x41, 0xC0, 0xC0}, {{0x41}}},
        {"bytes before the first END", {0x41, 0x42, 0xC0, 0x43, 0xC0}, {{0x43}}},
        {"one END between frames", {0xC0, 0x41, 0xC0, 0x42, 0xC0}, {{0x41}, {0x42}}},
        {"bad escape drops up to END", {0xC0, 0x41, 0xDB, 0x41, 0x42, 0xC0, 0x43, 0xC0}, {{0x43}}},
        {"ESC ESC is a bad escape", {0xC0, 0x41, 0xDB, 0xDB, 0xDC, 0xC0, 0x43, 0xC0}, {{0x43}}},
        {"ESC END opens a new frame", {0xC0, 0x41, 0xDB, 0xC0, 0x42, 0xC0}, {{0x42}}},
        {"ESC_END and ESC_ESC alone are data", {0xC0, 0xDC, 0xDD, 0xC0}, {{0xDC, 0xDD}}},
        {"escape right after a frame", {0xC0, 0x41, 0xC0, 0xDB, 0xDD, 0xC0}, {{0x41}, {0xDB}}},
        {"128 bytes fit", Concat({{0xC0}, Repeat(0x55, 128), {0xC0}}), {Repeat(0x55, 128)}},
        {"128 escaped bytes fit",
         Concat({{0xC0},
                 [] {
                     Bytes b;
                     for (int i = 0; i < 128; ++i)
                         b.insert(b.end(), {0xDB, 0xDD});
                     return b;
                 }(),
                 {0xC0}}),
         {Repeat(0xDB, 128)}},
        {"129 bytes are dropped", Concat({{0xC0}, Repeat(0x55, 129), {0xC0, 0x66, 0xC0}}), {{0x66}}},
        {"an escape as the 129th byte", Concat({{0xC0}, Repeat(0x55, 128), {0xDB, 0xDC, 0xC0, 0x66, 0xC0}}), {{0x66}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlipDecoder decoder;
        EXPECT_EQ(Decode(decoder, c.in), c.frames);
    }
}

// The decoder keeps its state between calls and Reset puts it back at the start.
TEST(SlipDecode, StateCarriesOverUntilReset)
{
    SlipDecoder decoder;
    EXPECT_TRUE(Decode(decoder, {0xC0, 0x41, 0xDB}).empty());
    EXPECT_EQ(Decode(decoder, {0xDC, 0xC0}), (std::vector<Bytes>{{0x41, 0xC0}}));
    EXPECT_TRUE(Decode(decoder, {0x42}).empty());
    EXPECT_EQ(decoder.state, SLIP_DATA);
    decoder.Reset();
    EXPECT_EQ(decoder.state, SLIP_HUNT);
    EXPECT_EQ(decoder.length, 0);
    // From the start state the 43 is outside any frame.
    EXPECT_TRUE(Decode(decoder, {0x43, 0xC0}).empty());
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

// Whatever the state holds (its fields are public), a byte never writes outside the frame
// buffer and no frame claims more than it.
TEST(SlipDecode, CorruptStateStaysInBounds)
{
    std::vector<Bytes> frames;
    for (int state : {-1, SLIP_DATA, 4})
        for (int len : {-5, 0, 128, 129, 100000})
            for (int esc : {0, 1}) {
                SlipDecoder decoder;
                decoder.state = state;
                decoder.length = len;
                decoder.escape = esc;
                for (const Bytes& frame : Decode(decoder, {0xC0, 0x41, 0xDB, 0xDC, 0xC0, 0x42, 0xC0}))
                    frames.push_back(frame);
            }
    EXPECT_FALSE(frames.empty());
    for (const Bytes& frame : frames) {
        EXPECT_GE(frame.size(), 1u);
        EXPECT_LE(frame.size(), 128u);
    }
}
