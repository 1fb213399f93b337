// End to end: a Master and a Slave main dialog in one process, each on its own simulated
// module, joined by the simulated radio (support/TwoStations.h: how the two dialogs run, and
// why their exchanges take turns). The test plays both operators through the controls.
//
// Timer ticks of the transmit test are sent as WM_TIMER messages rather than awaited; the
// waits poll the event loop until the far dialog shows the result, bounded only so that a
// broken test cannot hang.
#if defined(QUORVANE_HAVE_SIM)

#include "tests/support/TwoStations.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
using namespace e2etest;

using E2eThreaded = TwoStationTest;

std::string Report(const char* body)
{
    return std::string("    !!! EEPROM Data !!!    \n\r\n\r ") + body + std::string(18, ' ');
}

const std::string kMasterReport =
    Report("ID: 010-Master\n\rDA: 010\n\rRP: 000\n\rUART:9600 8-N-1\n\rRF Frequency:219.000MHz");
const std::string kSlaveReport =
    Report("ID: 020-Slave\n\rDA: 010\n\rRP: 129\n\rUART:38400 8-O-1\n\rRF Frequency:219.075MHz");

TEST_F(E2eThreaded, ReadShowsEachModulesStoredSettings)
{
    RunBoth([&] {
        master.OpenPort();
        slave.OpenPort();
        EXPECT_EQ(Read(master), kMasterReport);
        EXPECT_EQ(Read(slave), kSlaveReport);

        // The replies also fill the setting controls of the dialog that asked.
        EXPECT_EQ(slave.Text(IDC_ID), "20");
        EXPECT_EQ(slave.Text(IDC_DA), "10");
        EXPECT_EQ(slave.Text(IDC_RP_VALUE), "0x81");
        EXPECT_TRUE(slave.Checked(IDC_RP_DU));
        EXPECT_TRUE(slave.Checked(IDC_RP_R1));
        EXPECT_FALSE(slave.Checked(IDC_RP_R2));
        EXPECT_TRUE(slave.Checked(IDC_CH_3));
        EXPECT_TRUE(slave.Checked(IDC_RATE_38400));
        EXPECT_TRUE(slave.Checked(IDC_PARITY_ODD));
        EXPECT_EQ(master.Text(IDC_ID), "10");
        EXPECT_TRUE(master.Checked(IDC_CH_0));
        EXPECT_TRUE(master.Checked(IDC_RATE_9600));
    });
    EXPECT_EQ(driver.BoxTexts(), (std::vector<std::string>{kMasterReport, kSlaveReport}));
}

TEST_F(E2eThreaded, LedCommandLightsTheFarIndicator)
{
    struct Step
    {
        bool fromMaster;
        int button;
        int led; // 1..3
        int state;
    };
    const Step steps[] = {
        {true, IDC_LED1_ON, 1, LED_LIT},  {true, IDC_LED2_ON, 2, LED_LIT},   {false, IDC_LED3_ON, 3, LED_LIT},
        {false, IDC_LED1_ON, 1, LED_LIT}, {true, IDC_LED1_OFF, 1, LED_DARK}, {false, IDC_LED3_OFF, 3, LED_DARK},
        {true, IDC_LED3_ON, 3, LED_LIT},  {true, IDC_LED2_OFF, 2, LED_DARK},
    };
    RunBoth([&] {
        ConnectBoth();
        // What each station's indicators should show: only the far ones change.
        int expected[2][3] = {{LED_DARK, LED_DARK, LED_DARK}, {LED_DARK, LED_DARK, LED_DARK}};
        for (const Step& step : steps) {
            Station& from = step.fromMaster ? master : slave;
            Station& to = step.fromMaster ? slave : master;
            Exchange(to, [&] { from.Click(step.button); });
            expected[step.fromMaster ? 1 : 0][step.led - 1] = step.state;
            for (int side = 0; side < 2; ++side) {
                CQuorvaneDlg& d = side == 0 ? master.dlg : slave.dlg;
                const int shown[3] = {d.m_led1.m_nState, d.m_led2.m_nState, d.m_led3.m_nState};
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(shown[i], expected[side][i])
                        << (side == 0 ? "Master" : "Slave") << " LED" << i + 1 << " after button " << step.button
                        << (step.fromMaster ? " of the Master" : " of the Slave");
            }
        }
        // The Master station's frames went out SLIP-framed and addressed, the Slave's bare.
        EXPECT_EQ(master.dlg.m_strTxLines[9].Bytes(), "C0 00 14 02 15 02 02 00 03 C0 \r\n");
        EXPECT_EQ(slave.dlg.m_strTxLines[9].Bytes(), "02 15 02 03 00 03 \r\n");
    });
    EXPECT_EQ(driver.BoxTexts(), (std::vector<std::string>{kMasterReport, kSlaveReport}));
}

TEST_F(E2eThreaded, TextAppearsInTheFarRxText)
{
    struct Case
    {
        bool fromMaster;
        const char8_t* text;
    };
    // The Hangul text holds C0 and DB bytes in CP949, which the Master station's SLIP frames
    // must escape and its decoder restore.
    const Case cases[] = {
        {true, u8"Hello, Ostrel!"},       {true, u8"전파 송신 시작"},
        {false, u8"전파 송신 시작"},      {false, u8"Slave 20 \u2192 10"}, // the arrow has no CP949 form: sent as '?'
        {true, u8"ABCDEFGHIJKLMNOPQRST"}, {false, u8"한글 and Latin"},
    };
    RunBoth([&] {
        ConnectBoth();
        for (const Case& c : cases) {
            Station& from = c.fromMaster ? master : slave;
            Station& to = c.fromMaster ? slave : master;
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(c.text));
            from.SetEdit(IDC_TEXT, text);
            Exchange(to, [&] { from.Click(IDC_SEND); });
            EXPECT_EQ(to.Text(IDC_RX_TEXT), QStringToCp949(text)) << text.toStdString();
        }
    });
}

TEST_F(E2eThreaded, FarCounterCountsTheTransmitTestsPackets)
{
    // The first test packet after program start (the generator starts at 1 in each process).
    const std::string firstPacket = "02 20 14 29 23 BE 84 E1 6C D6 AE 52 90 49 F1 F1 BB E9 EB B3 A6 DB 63 03 \r\n";
    constexpr int kTicks = 3;
    RunBoth([&] {
        ConnectBoth();
        master.Click(IDC_TX_TEST);
        ASSERT_EQ(master.Text(IDC_TX_TEST), "Tx Test(Stop)");
        for (int i = 0; i < kTicks; ++i) {
            // The test's own timer may also have fired meanwhile: every packet written is
            // awaited, however many there are.
            SendMessageA(master.dlg.m_hWnd, WM_TIMER, TIMER_TX_TEST, 0);
            EXPECT_TRUE(WaitFor([&] { return slave.dlg.m_nRxCount == master.dlg.m_nTxCount; }));
        }
        master.Click(IDC_TX_TEST);
        ASSERT_EQ(master.Text(IDC_TX_TEST), "Tx Test(Run)");
        EXPECT_TRUE(WaitFor([&] { return slave.dlg.m_nRxCount == master.dlg.m_nTxCount; }));

        const int sent = master.dlg.m_nTxCount;
        EXPECT_GE(sent, kTicks);
        EXPECT_EQ(slave.Text(IDC_RX_COUNT), std::to_string(sent));
        EXPECT_EQ(master.Text(IDC_TX_COUNT), std::to_string(sent));
        EXPECT_EQ(simulator->PacketsReceived(1), static_cast<std::uint64_t>(sent));
        // Test packets are only counted: the far station shows nothing else.
        EXPECT_EQ(slave.Text(IDC_RX_TEXT), "");
        EXPECT_EQ(slave.dlg.m_led1.m_nState, LED_DARK);
        // The far received pane shows each packet bare, the first one among them.
        const int shown = std::min(sent, 10);
        bool firstShown = false;
        for (int i = 10 - shown; i < 10; ++i) {
            const std::string line = slave.dlg.m_strRxLines[static_cast<size_t>(i)].Bytes();
            EXPECT_EQ(line.rfind("02 20 14 ", 0), 0u) << line;
            EXPECT_EQ(line.size(), 24u * 3 + 2) << line;
            firstShown = firstShown || line == firstPacket;
        }
        EXPECT_TRUE(firstShown || sent > 10);
        EXPECT_EQ(master.dlg.m_nRxCount, 0);
    });
}

TEST_F(E2eThreaded, WriteIsStoredAndSurvivesASimulatorRestart)
{
    const sim::Settings written{12, 12, 0x82, 7, 4, 'E'};
    const std::string writtenReport =
        Report("ID: 012-Master\n\rDA: 012\n\rRP: 130\n\rUART:19200 8-E-1\n\rRF Frequency:219.175MHz");
    RunBoth([&] {
        master.OpenPort();
        ASSERT_EQ(Read(master), kMasterReport);

        // Setting mode after Read: the operator fills in the controls and presses Write.
        master.SetEdit(IDC_ID, "12");
        master.SetEdit(IDC_DA, "12");
        master.Click(IDC_RP_DU);
        master.Click(IDC_RP_R2);
        master.Click(IDC_CH_7);
        master.Click(IDC_RATE_19200);
        master.Click(IDC_PARITY_EVEN);
        ASSERT_EQ(master.Text(IDC_RP_VALUE), "0x82");
        const size_t before = driver.boxes.size();
        master.Click(IDC_WRITE);
        // The module confirms each line with its reply, and the five replies make a report.
        ASSERT_TRUE(WaitFor([&] { return driver.boxes.size() > before; }));
        EXPECT_EQ(driver.boxes.back().text, writtenReport);
        EXPECT_EQ(simulator->GetSettings(0), written);
        EXPECT_EQ(simulator->GetSettings(1), kSlaveModule);

        // A new simulator on the same state directory: module 1 comes back with what was
        // written. Its terminal is a new one, so the port is set up again.
        StartSimulator();
        EXPECT_EQ(simulator->GetEeprom(0).GetSource(), sim::Eeprom::Source::File);
        EXPECT_EQ(simulator->GetSettings(0), written);
        master.Click(IDC_DEFAULTS);
        ASSERT_EQ(master.Text(IDC_ID), "255");
        master.OpenPort();
        ASSERT_NE(master.dlg.m_port.m_hComm, nullptr);
        EXPECT_EQ(Read(master), writtenReport);
        EXPECT_EQ(master.Text(IDC_ID), "12");
        EXPECT_EQ(master.Text(IDC_RP_VALUE), "0x82");
    });
}

} // namespace

#endif // QUORVANE_HAVE_SIM
