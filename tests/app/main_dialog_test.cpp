// The main dialog: its start state, the Port Setting flow, modes and titles, the Master
// box, the modem-line buttons, the ID and DA edits, the About box and the keyboard.
#include "tests/support/MainDialogFixture.h"

#include <QLineEdit>

#include <cstdlib>

namespace apptest {
namespace {
// The tests check these groups as whole lists, with the sizes written out as numbers in calls such
// as All(3, ...), All(8, ...) and All(11, ...). A control added to a group or taken from it means
// changing those counts too.
constexpr int kSettingButtons[] = {IDC_READ, IDC_WRITE, IDC_DEFAULTS};
constexpr int kDataButtons[] = {IDC_SEND,     IDC_LED1_ON, IDC_LED1_OFF, IDC_LED2_ON,
                                IDC_LED2_OFF, IDC_LED3_ON, IDC_LED3_OFF, IDC_TX_TEST};
// IDC_ID has to stay first, because AllButId() clears element 0 by position.
constexpr int kSettingControls[] = {IDC_ID,    IDC_DA,    IDC_RP_VALUE, IDC_RP_DU, IDC_RP_R7, IDC_RP_R6,
                                    IDC_RP_R5, IDC_RP_R4, IDC_RP_R3,    IDC_RP_R2, IDC_RP_R1};
constexpr int kRpBoxes[] = {IDC_RP_DU, IDC_RP_R7, IDC_RP_R6, IDC_RP_R5, IDC_RP_R4, IDC_RP_R3, IDC_RP_R2, IDC_RP_R1};

// Titles are compared as CP949 bytes. The two spaces after "(Slave)" make that part as wide as
// "(Master)" with its single space, nine characters each, so they belong to the expected text.
std::string SlaveTitle()
{
    return Cp949(u8"송수신(Slave)  모드:") + BaseTitle();
}
std::string MasterTitle()
{
    return Cp949(u8"송수신(Master) 모드:") + BaseTitle();
}
std::string SettingTitle()
{
    return Cp949(u8"설정 모드:") + BaseTitle();
}

// Tests that open a port are registered under the alias AppMainDialogThreaded, and those that
// leave it closed under this class's own name. The helpers turn a group of controls into one
// vector, so that a mismatch is reported for the whole group at once.
class AppMainDialog : public MainDialogTest
{
protected:
    // Enabled states of a list of controls, for one comparison per group.
    std::vector<bool> EnabledOf(std::span<const int> ids) const
    {
        // States keep the order of the ids, so a position in a failure message is the position in
        // the constant list.
        std::vector<bool> states;
        for (int id : ids)
            states.push_back(Enabled(id));
        return states;
    }
    static std::vector<bool> All(size_t n, bool value) { return std::vector<bool>(n, value); }
    // ID disabled, the other ten enabled: Master mode and "ClrRTS(7/9)".
    static std::vector<bool> AllButId()
    {
        std::vector<bool> states(std::size(kSettingControls), true);
        states[0] = false;
        return states;
    }
};
using AppMainDialogThreaded = AppMainDialog;

TEST_F(AppMainDialog, StartState)
{
    Run([&] {
        EXPECT_EQ(Title(), BaseTitle());
        EXPECT_EQ(dlg.m_nMode, MODE_NONE);
        EXPECT_EQ(Text(IDC_PORT_INFO), "None");
        EXPECT_EQ(EnabledOf(kSettingButtons), All(3, false));
        EXPECT_EQ(EnabledOf(kDataButtons), All(8, false));
        EXPECT_EQ(EnabledOf(kSettingControls), All(11, false));
        for (int id : {IDC_SET_DTR, IDC_CLR_DTR, IDC_SET_RTS, IDC_CLR_RTS, IDC_PORT_SETTING, IDC_MASTER})
            EXPECT_TRUE(Enabled(id)) << id;

        const CLedCtrl* leds[] = {&dlg.m_led1, &dlg.m_led2, &dlg.m_led3};
        const int colours[] = {LED_RED, LED_YELLOW, LED_GREEN};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(leds[i]->m_nColor, colours[i]) << i;
            EXPECT_EQ(leds[i]->m_nState, LED_DARK) << i;
            EXPECT_EQ(leds[i]->m_nShape, LED_SQUARE) << i;
        }

        EXPECT_TRUE(Checked(IDC_RATE_9600));
        EXPECT_TRUE(Checked(IDC_PARITY_NONE));
        EXPECT_TRUE(Checked(IDC_CH_15));
        // Channel 15 is the one checked at the start, although the five channels just below it
        // cannot be chosen.
        for (int id : {IDC_CH_10, IDC_CH_11, IDC_CH_12, IDC_CH_13, IDC_CH_14})
            EXPECT_FALSE(Enabled(id)) << id;
        for (int id : kRpBoxes)
            EXPECT_FALSE(Checked(id)) << id;
        EXPECT_FALSE(Checked(IDC_MASTER));
        EXPECT_EQ(Text(IDC_ID), "255");
        EXPECT_EQ(Text(IDC_DA), "255");
        EXPECT_EQ(Text(IDC_TEXT), "");
        // The initial label has a space before the parenthesis. The labels set once the transmit
        // test has been toggled have none, as e2e_test.cpp expects.
        EXPECT_EQ(Text(IDC_TX_TEST), "Tx Test (Run)");
        EXPECT_EQ(Text(IDC_RP_VALUE), "0x00");

        // The system menu ends with a separator, the About item, the link statistics and the
        // traffic recording (unchecked).
        CMenu* menu = dlg.GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        const auto& items = menu->Items();
        // The added items are found by counting back from the end, so whatever stands before them
        // does not matter. This check must stop the test on a short menu, since size() - 4 is
        // unsigned and would wrap round to a huge index.
        ASSERT_GE(items.size(), 4u);
        EXPECT_EQ(items[items.size() - 4].flags & MF_SEPARATOR, MF_SEPARATOR);
        EXPECT_EQ(items[items.size() - 3].id, IDM_ABOUTBOX);
        EXPECT_EQ(items[items.size() - 3].text.Bytes(), Cp949(u8"Quorvane 정보(&A)..."));
        EXPECT_EQ(items[items.size() - 2].id, IDM_LINKSTATS);
        EXPECT_EQ(items[items.size() - 2].text.Bytes(), Cp949(u8"링크 통계(&L)..."));
        EXPECT_EQ(items.back().id, IDM_CAPTURE);
        EXPECT_EQ(items.back().text.Bytes(), Cp949(u8"트래픽 기록(&R)..."));
        EXPECT_EQ(items.back().flags & MF_CHECKED, 0u);
    });
}

TEST_F(AppMainDialogThreaded, PortSettingOpensWithTheChosenParameters)
{
    struct Case
    {
        // The choice holds list positions in the order port, baud rate, parity, data bits, stop
        // bits. For example {0, 5, 1, 2, 1} gives COM1, 38400, E, 7 and 2. Data bits do not rise
        // with the position: 0 is 8, 1 is 6 and 2 is 7.
        PortChoice choice;
        bool master;
        std::string status;
        // True just for 9600 N:8:1. The third case differs from that in its stop bits alone and
        // already loses the setting buttons.
        bool settingButtons;
    };
    const Case cases[] = {
        {{0, 3, 0, 0, 0}, false, "Port:COM1  Baud Rate:9600bps  N:8:1", true},
        {{0, 5, 1, 2, 1}, false, "Port:COM1  Baud Rate:38400bps  E:7:2", false},
        {{0, 3, 0, 0, 1}, true, "Port:COM1  Baud Rate:9600bps  N:8:2", false},
        {{0, 2, 0, 0, 0}, false, "Port:COM1  Baud Rate:4800bps  N:8:1", false},
        {{0, 0, 2, 1, 0}, true, "Port:COM1  Baud Rate:1200bps  O:6:1", false},
        // Back to the module's setting port: the setting buttons come back.
        {{0, 3, 0, 0, 0}, true, "Port:COM1  Baud Rate:9600bps  N:8:1", true},
    };
    Run([&] {
        // All cases run on one dialog, each reopening the port that the case before left open, so
        // the expectations also cover what must be reset between two openings.
        for (const Case& c : cases) {
            SetMaster(c.master);
            OpenPort(c.choice);
            EXPECT_EQ(Text(IDC_PORT_INFO), c.status);
            EXPECT_EQ(EnabledOf(kSettingButtons), All(3, c.settingButtons)) << c.status;
            EXPECT_EQ(EnabledOf(kDataButtons), All(8, true)) << c.status;
            EXPECT_EQ(Title(), c.master ? MasterTitle() : SlaveTitle()) << c.status;
            EXPECT_EQ(dlg.m_nMode, c.master ? MODE_MASTER : MODE_SLAVE);
            EXPECT_EQ(EnabledOf(kSettingControls), c.master ? AllButId() : All(11, false));
        }
        EXPECT_TRUE(driver.boxes.empty());
    });
}

TEST_F(AppMainDialogThreaded, PortThatCannotOpenKeepsModeAndTitle)
{
    // Port positions count from 0, so choice 4 below is COM5. Its path does not exist, which makes
    // the opening fail.
    setenv("QUORVANE_COM5", "/nonexistent/quorvane-com5", 1);
    Run([&] {
        // The port is first opened successfully in Master mode, so that there is a mode and a
        // title for the failed opening to leave alone.
        SetMaster(true);
        OpenPort();
        ASSERT_EQ(Title(), MasterTitle());

        PortSetting({4, 3, 0, 0, 0});
        EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{"Cannot open COM5"});
        EXPECT_EQ(dlg.m_port.m_hComm, nullptr);
        EXPECT_EQ(Text(IDC_PORT_INFO), "Port not set");
        EXPECT_EQ(EnabledOf(kSettingButtons), All(3, false));
        EXPECT_EQ(EnabledOf(kDataButtons), All(8, false));
        // The dialog keeps the Master mode and title while its port is closed.
        EXPECT_EQ(Title(), MasterTitle());
        EXPECT_EQ(dlg.m_nMode, MODE_MASTER);
        EXPECT_EQ(EnabledOf(kSettingControls), AllButId());
    });
    // The environment belongs to the whole process, so the variable would otherwise carry over
    // into later tests.
    unsetenv("QUORVANE_COM5");
}

TEST_F(AppMainDialogThreaded, CancelledPortSettingChangesNothing)
{
    Run([&] {
        OpenPort();
        const HANDLE open = dlg.m_port.m_hComm;
        // The final false cancels the dialog after other choices were made in it. The stored
        // selections must still be 0 and 3 (COM1, 9600), not the 2 and 5 picked here.
        PortSetting({2, 5, 1, 2, 1}, false);
        EXPECT_EQ(dlg.m_port.m_hComm, open);
        EXPECT_EQ(dlg.m_dlgPort.m_nPortSel, 0);
        EXPECT_EQ(dlg.m_dlgPort.m_nBaudSel, 3);
        EXPECT_EQ(Text(IDC_PORT_INFO), "Port:COM1  Baud Rate:9600bps  N:8:1");
        EXPECT_EQ(Title(), SlaveTitle());
        EXPECT_EQ(EnabledOf(kSettingButtons), All(3, true));

        // Confirming unchanged choices closes and reopens the port.
        OpenPort();
        EXPECT_EQ(Text(IDC_PORT_INFO), "Port:COM1  Baud Rate:9600bps  N:8:1");
        EXPECT_TRUE(driver.boxes.empty());
    });
}

TEST_F(AppMainDialog, MasterWithoutPortKeepsBaseTitle)
{
    Run([&] {
        // With the port closed, ClrRTS enables ten of the controls. Without this step they would
        // be disabled from the start, and the check after the Master click would prove nothing.
        Click(IDC_CLR_RTS);
        ASSERT_EQ(EnabledOf(kSettingControls), AllButId());
        Click(IDC_MASTER);
        EXPECT_EQ(dlg.m_bMaster, TRUE);
        EXPECT_EQ(Title(), BaseTitle());
        // The tick is remembered in m_bMaster, but without a port there is still no mode.
        EXPECT_EQ(dlg.m_nMode, MODE_NONE);
        EXPECT_EQ(EnabledOf(kSettingControls), All(11, false));
    });
}

TEST_F(AppMainDialogThreaded, MasterBoxAndLineButtonsSwitchSettingControls)
{
    Run([&] {
        OpenPort();
        struct Step
        {
            int click;
            std::string title;
            int mode;
            std::vector<bool> controls;
        };
        // The steps build on one another and cannot be reordered freely. Master is ticked by the
        // first click and cleared by the second, which is why the last click ticks it again.
        const Step steps[] = {
            {IDC_MASTER, MasterTitle(), MODE_MASTER, AllButId()},
            {IDC_MASTER, SlaveTitle(), MODE_SLAVE, All(11, false)},
            {IDC_CLR_RTS, SlaveTitle(), MODE_SLAVE, AllButId()},
            {IDC_READ, SettingTitle(), MODE_SETTING, All(11, true)},
            // The line buttons switch the controls, never the mode or the title.
            {IDC_CLR_DTR, SettingTitle(), MODE_SETTING, All(11, false)},
            {IDC_CLR_RTS, SettingTitle(), MODE_SETTING, AllButId()},
            {IDC_SET_DTR, SettingTitle(), MODE_SETTING, AllButId()},
            {IDC_SET_RTS, SettingTitle(), MODE_SETTING, AllButId()},
            // Ticking Master leaves setting mode.
            {IDC_MASTER, MasterTitle(), MODE_MASTER, AllButId()},
        };
        for (const Step& s : steps) {
            Click(s.click);
            EXPECT_EQ(Title(), s.title) << s.click;
            EXPECT_EQ(dlg.m_nMode, s.mode) << s.click;
            EXPECT_EQ(EnabledOf(kSettingControls), s.controls) << s.click;
        }
    });
}

TEST_F(AppMainDialog, DaEditValidatesEveryKeystroke)
{
    Run([&] {
        Click(IDC_CLR_RTS); // enables the DA edit
        auto* da = Ctrl<QLineEdit>(IDC_DA);
        ASSERT_NE(da, nullptr);
        // The edit starts at "255", so clearing it is a real change and raises the first message.
        // Each setText is one change: "256" is judged whole and raises the range message, while
        // "17" passes silently and is what m_nDa ends up holding.
        da->setText("");
        da->setText("256");
        da->setText("17");
        EXPECT_EQ(driver.BoxTexts(),
                  (std::vector<std::string>{"양의 정수를 입력하십시오.", "0와(과) 255 사이의 정수를 입력하십시오."}));
        EXPECT_EQ(dlg.m_nDa, 17u);
    });
}

TEST_F(AppMainDialog, AboutBoxFromSystemMenu)
{
    Run([&] {
        // Windows uses the low four bits of a WM_SYSCOMMAND parameter internally, so the command
        // must be recognised with some of them set.
        for (UINT command : {IDM_ABOUTBOX, IDM_ABOUTBOX | 0x3}) {
            QString caption;
            // The box is modal and SendMessageA returns only after it closes. The closing click is
            // therefore queued beforehand and runs in the box's own event loop. If no box appears,
            // caption stays empty and the comparison fails.
            QTimer::singleShot(0, [&] {
                if (QWidget* about = DialogDriver::FindDialog(IDD_ABOUTBOX)) {
                    caption = about->windowTitle();
                    DialogDriver::Control<QAbstractButton>(about, IDOK)->click();
                }
            });
            SendMessageA(dlg.m_hWnd, WM_SYSCOMMAND, command, 0);
            EXPECT_EQ(caption, QString::fromUtf8(u8"Quorvane 정보")) << command;
        }
    });
}

TEST_F(AppMainDialog, EscapeAndCloseEndTheDialog)
{
    // driver.Run is called directly here because its return value, the dialog's result, is what is
    // tested. The same dialog object is run twice, so it must also start again after ending.
    EXPECT_EQ(driver.Run(dlg, [&](QWidget* w) { DialogDriver::Press(w, Qt::Key_Escape); }), IDCANCEL);
    EXPECT_EQ(driver.Run(dlg, [&](QWidget*) { SendMessageA(dlg.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0); }), IDCANCEL);
}

TEST_F(AppMainDialog, EnterPressesPortSetting)
{
    Run([&] {
        bool shown = false;
        // Queued before the key press for the same reason as in the About test: the press does not
        // return while Port Setting is open. Cancelling lets it return without opening a port.
        QTimer::singleShot(0, [&] {
            if (QWidget* ps = DialogDriver::FindDialog(IDD_PORT_SETTING)) {
                shown = true;
                DialogDriver::Control<QAbstractButton>(ps, IDCANCEL)->click();
            }
        });
        DialogDriver::Press(window, Qt::Key_Return);
        EXPECT_TRUE(shown);
    });
}
} // namespace
} // namespace apptest
