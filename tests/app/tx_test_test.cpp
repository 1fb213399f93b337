// The transmit test through the real dialog. Ticks are sent as WM_TIMER messages rather
// than awaited, and the next interval is read from the running timer. Each test runs in
// its own process, so the random source starts from its program-start state.
#include "tests/support/MainDialogFixture.h"

#include <cstdlib>
#include <ostream>
#include <string>

namespace apptest {
namespace {
// The first test packet after program start (RP flags 0, DA 255).
const Bytes kFirstPacket{0x02, 0x20, 0x14, 0x29, 0x23, 0xBE, 0x84, 0xE1, 0x6C, 0xD6, 0xAE, 0x52,
                         0x90, 0x49, 0xF1, 0xF1, 0xBB, 0xE9, 0xEB, 0xB3, 0xA6, 0xDB, 0x63, 0x03};

class AppTxTestThreaded : public MainDialogTest
{
protected:
    // The test is off: its flag cleared, the button offering a run, its timer killed.
    void ExpectStopped(const std::string& context = {})
    {
        EXPECT_EQ(dlg.m_bTxTest, FALSE) << context;
        EXPECT_EQ(Text(IDC_TX_TEST), "Tx Test(Run)") << context;
        EXPECT_EQ(dlg.GetTimerElapse(TIMER_TX_TEST), 0u) << context;
    }
};

TEST_F(AppTxTestThreaded, FirstPacketInSlaveMode)
{
    Run([&] {
        OpenPort();
        Click(IDC_TX_TEST);
        EXPECT_EQ(dlg.m_bTxTest, TRUE);
        EXPECT_EQ(Text(IDC_TX_TEST), "Tx Test(Stop)");
        EXPECT_EQ(dlg.GetTimerElapse(TIMER_TX_TEST), 100u);
        Tick();
        EXPECT_EQ(Wire(24), kFirstPacket);
        EXPECT_EQ(dlg.GetTimerElapse(TIMER_TX_TEST), 2150u); // 1450 + 700
        EXPECT_EQ(Text(IDC_TX_COUNT), "1");

        Click(IDC_TX_TEST);
        ExpectStopped();
    });
}

TEST_F(AppTxTestThreaded, FirstPacketInMasterModeIsAddressedAndFramed)
{
    Run([&] {
        OpenPort();
        SetMaster(true);
        Click(IDC_TX_TEST);
        Tick();
        // C0, RP 00 and DA FF, the packet with its one 0xDB escaped as DB DD, C0.
        const Bytes frame{0xC0, 0x00, 0xFF, 0x02, 0x20, 0x14, 0x29, 0x23, 0xBE, 0x84, 0xE1, 0x6C, 0xD6, 0xAE, 0x52,
                          0x90, 0x49, 0xF1, 0xF1, 0xBB, 0xE9, 0xEB, 0xB3, 0xA6, 0xDB, 0xDD, 0x63, 0x03, 0xC0};
        EXPECT_EQ(Wire(frame.size()), frame);
        EXPECT_EQ(dlg.GetTimerElapse(TIMER_TX_TEST), 1450u);
    });
}

// The first interval by the Master box and the repeater check boxes.
struct IntervalCase
{
    const char* name;
    bool master;
    std::vector<int> boxes;
    unsigned interval;
};

void PrintTo(const IntervalCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppTxTestIntervalThreaded : public MainDialogTest, public ::testing::WithParamInterface<IntervalCase>
{
};

TEST_P(AppTxTestIntervalThreaded, FirstInterval)
{
    const IntervalCase& c = GetParam();
    Run([&] {
        OpenPort();
        // The flags are set in Master mode (the boxes are enabled there), then the mode chosen.
        SetMaster(true);
        for (int box : c.boxes)
            Click(box);
        SetMaster(c.master);
        Click(IDC_TX_TEST);
        Tick();
        EXPECT_EQ(dlg.GetTimerElapse(TIMER_TX_TEST), c.interval);
    });
}

INSTANTIATE_TEST_SUITE_P(ByRepeaterBits, AppTxTestIntervalThreaded,
                         ::testing::Values(IntervalCase{"SlaveIgnoresFlags", false, {IDC_RP_R1, IDC_RP_R2}, 2150},
                                           IntervalCase{"MasterNoFlags", true, {}, 1450},
                                           IntervalCase{"MasterDownUpAddsNothing", true, {IDC_RP_DU}, 1450},
                                           IntervalCase{"MasterOneRepeater", true, {IDC_RP_R1}, 2150},
                                           IntervalCase{"MasterTwoRepeaters", true, {IDC_RP_R7, IDC_RP_R1}, 2500},
                                           IntervalCase{"MasterAllFlags",
                                                        true,
                                                        {IDC_RP_DU, IDC_RP_R7, IDC_RP_R6, IDC_RP_R5, IDC_RP_R4,
                                                         IDC_RP_R3, IDC_RP_R2, IDC_RP_R1},
                                                        4250}),
                         [](const ::testing::TestParamInfo<IntervalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AppTxTestThreaded, TickFindingThePortClosedStopsTheTest)
{
    setenv("QUORVANE_COM5", "/nonexistent/quorvane-com5", 1);
    Run([&] {
        OpenPort();
        Click(IDC_TX_TEST);
        // A successful reopening does not stop the test. (The real timer may tick inside
        // the Port Setting dialog's modal loop meanwhile; that is allowed.)
        OpenPort();
        EXPECT_EQ(dlg.m_bTxTest, TRUE);
        EXPECT_NE(dlg.GetTimerElapse(TIMER_TX_TEST), 0u);
        // A failed one does not stop it either; the next tick does, and sends nothing.
        PortSetting({4, 3, 0, 0, 0});
        ASSERT_EQ(dlg.m_port.m_hComm, nullptr);
        EXPECT_EQ(dlg.m_bTxTest, TRUE);
        WireNow();
        const std::string writes = Text(IDC_TX_COUNT);
        Tick();
        ExpectStopped();
        EXPECT_TRUE(WireNow().empty());
        EXPECT_EQ(Text(IDC_TX_COUNT), writes);
    });
    unsetenv("QUORVANE_COM5");
}

TEST_F(AppTxTestThreaded, PressWithPortClosedTakesTheStopBranch)
{
    Run([&] {
        // The button is disabled without a port; its command still reaches the handler.
        SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_TX_TEST, BN_CLICKED), 0);
        ExpectStopped();
    });
}

TEST_F(AppTxTestThreaded, SettingModeStopsTheTest)
{
    Run([&] {
        OpenPort();
        for (int button : {IDC_READ, IDC_WRITE, IDC_DEFAULTS}) {
            Click(IDC_TX_TEST);
            ASSERT_EQ(dlg.m_bTxTest, TRUE) << button;
            EXPECT_EQ(dlg.m_nMode, MODE_SLAVE) << button; // a start leaves setting mode
            Click(button);
            ExpectStopped("after button " + std::to_string(button));
        }
    });
}
} // namespace
} // namespace apptest
