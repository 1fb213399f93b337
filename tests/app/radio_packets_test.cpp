// Radio packets through the real dialog: what "Send" and the LED buttons put on the line
// in Slave and Master mode, and what received packets do to the indicators, the received
// text, the counter and the received pane.
#include "tests/support/Bytes.h"
#include "tests/support/MainDialogFixture.h"

#include "platform/mfc/WidgetText.h"
#include "protocol/PacketParser.h"

#include <QLabel>
#include <QLineEdit>

namespace apptest {
namespace {
class AppRadioPacketsThreaded : public MainDialogTest
{
protected:
    std::string LastRxLine() const { return dlg.m_strRxLines[9].Bytes(); }
    std::string LastTxLine() const { return dlg.m_strTxLines[9].Bytes(); }
    void TypeText(const char8_t* text) { Ctrl<QLineEdit>(IDC_TEXT)->setText(QString::fromUtf8(text)); }
    // Waits until the received counter reaches n.
    void FarEndSendsPackets(const Bytes& bytes, int n)
    {
        FarEndSends(bytes, [&] { return dlg.m_nRxCount >= n; });
    }
};

// The same checks without a port (no reader thread).
using AppRadioPackets = AppRadioPacketsThreaded;

using testsupport::Concat;
using testsupport::Repeat;

TEST_F(AppRadioPacketsThreaded, SlaveModeSendsBarePackets)
{
    struct Case
    {
        const char8_t* text; // null: the LED2 On button
        Bytes wire;
        std::string paneLine;
    };
    const Case cases[] = {
        {nullptr, {0x02, 0x15, 0x02, 0x02, 0x01, 0x03}, "02 15 02 02 01 03 \r\n"},
        {u8"", {0x02, 0x16, 0x02, 0x0D, 0x0A, 0x03}, "02 16 02 0D 0A 03 \r\n"},
        {u8"AB", {0x02, 0x16, 0x04, 0x41, 0x42, 0x0D, 0x0A, 0x03}, "02 16 04 41 42 0D 0A 03 \r\n"},
        {u8"abcdefghijklmnopqrst",
         Concat(
             {{0x02, 0x16, 22},
              Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't'},
              {0x0D, 0x0A, 0x03}}),
         "02 16 16 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 71 72 73 74 0D 0A 03 \r\n"},
        // Two Hangul syllables are four CP949 bytes.
        {u8"가나", {0x02, 0x16, 0x06, 0xB0, 0xA1, 0xB3, 0xAA, 0x0D, 0x0A, 0x03}, "02 16 06 B0 A1 B3 AA 0D 0A 03 \r\n"},
    };
    Run([&] {
        OpenPort();
        int writes = 0;
        for (const Case& c : cases) {
            if (c.text == nullptr) {
                Click(IDC_LED2_ON);
            } else {
                TypeText(c.text);
                Click(IDC_SEND);
            }
            EXPECT_EQ(Wire(c.wire.size()), c.wire) << c.paneLine;
            EXPECT_EQ(LastTxLine(), c.paneLine);
            EXPECT_EQ(Text(IDC_TX_COUNT), std::to_string(++writes));
        }
        EXPECT_TRUE(WireNow().empty());
    });
}

TEST_F(AppRadioPacketsThreaded, MasterModeSendsAddressedSlipFrames)
{
    Run([&] {
        OpenPort();
        SetMaster(true);
        Click(IDC_LED2_ON);
        EXPECT_EQ(Wire(10), (Bytes{0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x02, 0x01, 0x03, 0xC0}));
        EXPECT_EQ(LastTxLine(), "C0 00 FF 02 15 02 02 01 03 C0 \r\n");

        TypeText(u8"AB");
        Click(IDC_SEND);
        EXPECT_EQ(Wire(12), (Bytes{0xC0, 0x00, 0xFF, 0x02, 0x16, 0x04, 0x41, 0x42, 0x0D, 0x0A, 0x03, 0xC0}));

        // DA and repeater flags are editable in Master mode and go in front of the packet;
        // a DA of 0xDB is escaped on the line.
        Ctrl<QLineEdit>(IDC_DA)->setText("219");
        Click(IDC_RP_R1);
        Click(IDC_LED1_OFF);
        EXPECT_EQ(Wire(11), (Bytes{0xC0, 0x01, 0xDB, 0xDD, 0x02, 0x15, 0x02, 0x01, 0x00, 0x03, 0xC0}));
        EXPECT_EQ(Text(IDC_RP_VALUE), "0x01");
    });
}

TEST_F(AppRadioPacketsThreaded, SendingLeavesSettingMode)
{
    Run([&] {
        OpenPort();
        Click(IDC_READ);
        Wire(3);
        ASSERT_EQ(dlg.m_nMode, MODE_SETTING);
        Click(IDC_LED3_ON);
        EXPECT_EQ(dlg.m_nMode, MODE_SLAVE);
        EXPECT_EQ(Wire(6), (Bytes{0x02, 0x15, 0x02, 0x03, 0x01, 0x03}));
    });
}

TEST_F(AppRadioPacketsThreaded, SlaveModeReceivesPackets)
{
    Run([&] {
        OpenPort();
        // Noise before the STX is dumped with the packet.
        FarEndSendsPackets({0x55, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03}, 1);
        EXPECT_EQ(dlg.m_led1.m_nState, LED_LIT);
        EXPECT_EQ(Text(IDC_RX_COUNT), "1");
        EXPECT_EQ(LastRxLine(), "55 02 15 02 01 01 03 \r\n");

        // 02 15 02 02 03 03: the first 03 is LED 2's state, the second ends the packet.
        FarEndSendsPackets({0x02, 0x15, 0x02, 0x02, 0x03, 0x03}, 2);
        EXPECT_EQ(dlg.m_led2.m_nState, LED_LIT);
        FarEndSendsPackets({0x02, 0x15, 0x02, 0x01, 0x00, 0x03}, 3);
        EXPECT_EQ(dlg.m_led1.m_nState, LED_DARK);

        FarEndSendsPackets({0x02, 0x16, 0x07, 0x48, 0x49, 0x0A, 0x4A, 0x4B, 0x0D, 0x0A, 0x03}, 4);
        EXPECT_EQ(Text(IDC_RX_TEXT), "HI");

        // A test packet, an LED number 4 and an unknown type are only counted.
        FarEndSendsPackets(Concat({{0x02, 0x20, 0x14}, Repeat(0x5A, 20), {0x03}}), 5);
        FarEndSendsPackets({0x02, 0x15, 0x02, 0x04, 0x01, 0x03}, 6);
        FarEndSendsPackets({0x02, 0x30, 0x02, 0x01, 0x01, 0x03}, 7);
        EXPECT_EQ(Text(IDC_RX_COUNT), "7");
        EXPECT_EQ(dlg.m_led1.m_nState, LED_DARK);
        EXPECT_EQ(dlg.m_led3.m_nState, LED_DARK);
        EXPECT_EQ(Text(IDC_RX_TEXT), "HI");

        // A bad end drops the packet without a trace.
        FarEndSends({0x02, 0x15, 0x02, 0x01, 0x01, 0x00}, [&] { return g_nRxLen == 6; });
        EXPECT_EQ(dlg.m_nRxCount, 7);
        EXPECT_EQ(dlg.m_led1.m_nState, LED_DARK);
    });
}

TEST_F(AppRadioPacketsThreaded, ShortPacketsWaitForTheNextDump)
{
    Run([&] {
        OpenPort();
        FarEndSendsPackets({0x02, 0x20, 0x00, 0x03}, 1);
        FarEndSendsPackets({0x02, 0x16, 0x01, 0x41, 0x03}, 2);
        EXPECT_EQ(dlg.m_strRxLines[9].Bytes(), "");
        FarEndSendsPackets({0x02, 0x15, 0x02, 0x03, 0x01, 0x03}, 3);
        EXPECT_EQ(LastRxLine(), "02 20 00 03 02 16 01 41 03 02 15 02 03 01 03 \r\n");
        EXPECT_EQ(dlg.m_led3.m_nState, LED_LIT);
    });
}

TEST_F(AppRadioPacketsThreaded, PacketSplitAcrossDeliveries)
{
    Run([&] {
        OpenPort();
        FarEndSends({0x02, 0x15, 0x02}, [&] { return g_nRxLen == 3; });
        EXPECT_EQ(dlg.m_nRxCount, 0);
        FarEndSendsPackets({0x02, 0x01, 0x03}, 1);
        EXPECT_EQ(dlg.m_led2.m_nState, LED_LIT);
        EXPECT_EQ(LastRxLine(), "02 15 02 02 01 03 \r\n");
    });
}

// A packet is read only within its own bytes: nothing left in the parse buffer by an
// earlier, longer packet shows up in a later, shorter one.
TEST_F(AppRadioPacketsThreaded, ShortPayloadsReadNothingBeyondThePacket)
{
    Run([&] {
        OpenPort();
        FarEndSendsPackets({0x02, 0x16, 0x0A, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0x0D, 0x0A, 0x03}, 1);
        ASSERT_EQ(Text(IDC_RX_TEXT), "ABCDEFGH");
        // A text without CR or LF shows its own two bytes.
        FarEndSendsPackets({0x02, 0x16, 0x02, 'X', 'Y', 0x03}, 2);
        EXPECT_EQ(Text(IDC_RX_TEXT), "XY");

        // An LED packet with one payload byte would find its state at the ETX: it switches
        // nothing, but counts.
        FarEndSendsPackets({0x02, 0x15, 0x01, 0x02, 0x03}, 3);
        EXPECT_EQ(dlg.m_led2.m_nState, LED_DARK);
        FarEndSendsPackets({0x02, 0x15, 0x00, 0x03}, 4);
        EXPECT_EQ(dlg.m_led2.m_nState, LED_DARK);
    });
}

TEST_F(AppRadioPacketsThreaded, ReceivedTextIsDecodedFromCodePage949)
{
    Run([&] {
        OpenPort();
        FarEndSendsPackets({0x02, 0x16, 0x06, 0xB0, 0xA1, 0xB3, 0xAA, 0x0D, 0x0A, 0x03}, 1);
        auto* field = Ctrl<QLabel>(IDC_RX_TEXT);
        ASSERT_NE(field, nullptr);
        // Read through the platform, which shows a text kept for the next redraw first.
        EXPECT_EQ(platform::WidgetText(field), QString::fromUtf8(u8"가나"));
        // 0x80 is no CP949 lead byte; markup-like text stays text.
        FarEndSendsPackets({0x02, 0x16, 0x07, 0x80, '<', 'b', '>', 'x', 0x0D, 0x0A, 0x03}, 2);
        EXPECT_EQ(platform::WidgetText(field), QString::fromUtf8(u8"\uFFFD<b>x"));
        EXPECT_NE(field->textFormat(), Qt::RichText);
    });
}

// Text after an unassigned pair, as written on the port: in "Rx Text:" (a text packet) and
// in the setting-mode pane (a reply line). The pair is one U+FFFD; the byte after it is not
// taken into it, nor into a pair of its own with the next.
TEST_F(AppRadioPacketsThreaded, TextAfterAnUnassignedPairIsShownWhole)
{
    struct Case
    {
        Bytes bytes;
        const char8_t* shown;
    };
    const Case cases[] = {
        {{0x41, 0xA2, 0xE8, 0x42}, u8"A\uFFFDB"},
        {{0x81, 0x30, 0x41}, u8"\uFFFD0A"},
        {{0x41, 0xA2, 0xE8, 0xBE, 0xC8, 0xB3, 0xE7, 0x42}, u8"A\uFFFD안녕B"},
        {{0x41, 0xC9, 0xA1, 0x41, 0x42}, u8"A\uFFFDAB"},
    };
    Run([&] {
        OpenPort();
        int received = 0;
        for (const Case& c : cases) {
            FarEndSendsPackets(Concat({{0x02, 0x16, static_cast<unsigned char>(c.bytes.size())}, c.bytes, {0x03}}),
                               ++received);
            EXPECT_EQ(platform::WidgetText(Ctrl<QLabel>(IDC_RX_TEXT)), QString::fromUtf8(c.shown));
        }
        Click(IDC_READ);
        Wire(3);
        for (const Case& c : cases) {
            Reply(std::string(c.bytes.begin(), c.bytes.end()));
            const QString pane = platform::WidgetText(Ctrl<QWidget>(IDC_RX_PANE));
            const QStringList lines = pane.split("\r\n");
            ASSERT_GE(lines.size(), 3) << pane.toStdString();
            EXPECT_EQ(lines[lines.size() - 3], QString::fromUtf8(c.shown)) << pane.toStdString();
        }
    });
}

TEST_F(AppRadioPacketsThreaded, MasterModeReceivesPacketsInSlipFrames)
{
    Run([&] {
        OpenPort();
        SetMaster(true);
        FarEndSendsPackets({0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x02, 0x01, 0x03, 0xC0}, 1);
        EXPECT_EQ(dlg.m_led2.m_nState, LED_LIT);
        EXPECT_EQ(LastRxLine(), "C0 00 FF 02 15 02 02 01 03 C0 \r\n");

        // Two packets in one frame; the dump shows the line bytes, escapes included.
        FarEndSendsPackets({0xC0, 0x80, 0xDB, 0xDD, 0x02, 0x20, 0x00, 0x03, 0x02, 0x15, 0x02, 0x03, 0x01, 0x03, 0xC0},
                           3);
        EXPECT_EQ(dlg.m_led3.m_nState, LED_LIT);
        EXPECT_EQ(LastRxLine(), "C0 80 DB DD 02 20 00 03 02 15 02 03 01 03 C0 \r\n");

        // A frame split over two deliveries counts once.
        FarEndSends({0xC0, 0x00, 0xFF, 0x02, 0x15}, [&] { return g_nRxLen == 5; });
        FarEndSendsPackets({0x02, 0x02, 0x00, 0x03, 0xC0}, 4);
        EXPECT_EQ(dlg.m_led2.m_nState, LED_DARK);

        // A frame of five bytes is ignored.
        FarEndSends({0xC0, 0x00, 0xFF, 0x02, 0x20, 0x00, 0xC0}, [&] { return g_nRxLen == 7; });
        EXPECT_EQ(dlg.m_nRxCount, 4);
    });
}

// A click on Master whose exchange fails at the DA edit keeps the mode; the next keystroke
// that makes the DA valid exchanges again and takes the box as it now stands, without a
// new title. Until the next button refreshes the mode, the dialog is titled Master with the
// box clear: it sends bare packets then, and it reads bare packets too, rather than
// decoding every reply as SLIP and dropping it unseen.
TEST_F(AppRadioPacketsThreaded, ReceivingFollowsTheMasterBoxLikeSending)
{
    Run([&] {
        OpenPort();
        SetMaster(true);
        Ctrl<QLineEdit>(IDC_DA)->setText("");
        Click(IDC_MASTER); // the box clears; the exchange stops at the empty DA
        ASSERT_TRUE(dlg.IsMaster());
        Ctrl<QLineEdit>(IDC_DA)->setText("5");
        ASSERT_EQ(driver.boxes.size(), 2u) << "the empty DA, then the click";
        ASSERT_EQ(dlg.m_nMode, MODE_MASTER);
        ASSERT_FALSE(dlg.IsMaster());

        FarEndSendsPackets({0x02, 0x15, 0x02, 0x02, 0x01, 0x03}, 1);
        EXPECT_EQ(dlg.m_led2.m_nState, LED_LIT);
        EXPECT_EQ(LastRxLine(), "02 15 02 02 01 03 \r\n");
        Click(IDC_LED1_ON);
        EXPECT_EQ(dlg.m_nMode, MODE_SLAVE);
        EXPECT_EQ(Wire(6), (Bytes{0x02, 0x15, 0x02, 0x01, 0x01, 0x03}));

        // Ticked again: frames both ways, with an LED state of C0 escaped on the line.
        SetMaster(true);
        FarEndSendsPackets({0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x03, 0xDB, 0xDC, 0x03, 0xC0}, 2);
        EXPECT_EQ(dlg.m_led3.m_nState, LED_LIT);
    });
}

// The other way round: Slave mode, ClrRTS(7/9) opens the DA edit without a new mode, the DA
// is emptied and Master ticked (the exchange stops at the DA, the title stays Slave and the
// edit closes), ClrRTS again and a valid DA: the ticked box is taken, the title stays Slave.
// Frames both ways, as the box says. An ID emptied in setting mode instead stops every
// exchange before the box, and the ID edit is closed outside setting mode: there the box
// alone differs, while the title, the sending and the receiving all keep the last member.
TEST_F(AppRadioPacketsThreaded, TheFramingFollowsTheMemberTheLastExchangeLeft)
{
    Run([&] {
        OpenPort();
        ASSERT_EQ(dlg.m_nMode, MODE_SLAVE);
        Click(IDC_CLR_RTS);
        Ctrl<QLineEdit>(IDC_DA)->setText("");
        Click(IDC_MASTER);
        ASSERT_FALSE(dlg.IsMaster());
        ASSERT_EQ(dlg.m_nMode, MODE_SLAVE);
        Click(IDC_CLR_RTS);
        Ctrl<QLineEdit>(IDC_DA)->setText("255");
        ASSERT_TRUE(dlg.IsMaster());
        ASSERT_EQ(dlg.m_nMode, MODE_SLAVE);
        EXPECT_EQ(Title(), Cp949(kSlaveTitlePrefix) + BaseTitle());
        FarEndSendsPackets({0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x02, 0x01, 0x03, 0xC0}, 1);
        EXPECT_EQ(dlg.m_led2.m_nState, LED_LIT);
        EXPECT_EQ(LastRxLine(), "C0 00 FF 02 15 02 02 01 03 C0 \r\n");
        Click(IDC_LED1_ON); // refreshes the mode from the member
        EXPECT_EQ(dlg.m_nMode, MODE_MASTER);
        EXPECT_EQ(Wire(10), (Bytes{0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03, 0xC0}));

        // The ID emptied in setting mode; Master unticked afterwards is not taken.
        Click(IDC_READ);
        Wire(3);
        ASSERT_EQ(dlg.m_nMode, MODE_SETTING);
        Ctrl<QLineEdit>(IDC_ID)->setText("");
        Click(IDC_LED3_OFF);
        ASSERT_EQ(dlg.m_nMode, MODE_MASTER);
        EXPECT_FALSE(Enabled(IDC_ID));
        Click(IDC_MASTER);
        EXPECT_FALSE(Checked(IDC_MASTER));
        EXPECT_TRUE(dlg.IsMaster());
        EXPECT_EQ(dlg.m_nMode, MODE_MASTER);
        Ctrl<QLineEdit>(IDC_DA)->setText("7");
        EXPECT_TRUE(dlg.IsMaster());
        FarEndSendsPackets({0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x03, 0x01, 0x03, 0xC0}, 2);
        EXPECT_EQ(dlg.m_led3.m_nState, LED_LIT);
    });
}

TEST_F(AppRadioPackets, SlipFramesAreIgnoredWithoutMaster)
{
    Run([&] {
        const Bytes frame{0x00, 0xFF, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03};
        SendMessageA(dlg.m_hWnd, WM_SLIP_FRAME, frame.size(), reinterpret_cast<LPARAM>(frame.data()));
        EXPECT_EQ(dlg.m_nRxCount, 0);
        EXPECT_EQ(dlg.m_led1.m_nState, LED_DARK);
    });
}

TEST_F(AppRadioPackets, NoModeKeepsTheLast100BytesUnshown)
{
    Run([&] {
        Bytes bytes(150);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i);
        Deliver(Bytes(bytes.begin(), bytes.begin() + 100));
        Deliver(Bytes(bytes.begin() + 100, bytes.end()));
        EXPECT_EQ(g_nRxLen, 100);
        EXPECT_EQ(g_rxBuf[0], 50);
        EXPECT_EQ(Text(IDC_RX_PANE), "");
        EXPECT_EQ(dlg.m_nRxCount, 0);
    });
}
} // namespace
} // namespace apptest
