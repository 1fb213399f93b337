// Keys, the close box and the system menu of a dialog: what Enter presses, that Escape
// and closing go to IDCANCEL through the message map, and that the context menu (the
// system menu on Linux) sends its items as WM_SYSCOMMAND.
#include "platform/mfc/Afx.h"
#include "res/resource.h"
#include "tests/support/DialogDriver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::DialogDriver;

namespace {
// Runs a real dialog under a driver and checks which handlers an input reaches. InputDialog
// appends a string to its log from the handlers the tests watch, then mostly lets CDialog carry
// on. A test passes Run a callback that acts on the window while it is open. Once Run returns, the
// test compares its result and the log, whose order shows the route an input took.
class InputDialog : public CDialog
{
public:
    explicit InputDialog(UINT id = IDD_QUORVANE_DIALOG) : CDialog(id) {}

    std::vector<std::string> log;
    // Read in OnInitDialog, so a test has to set it before Run.
    bool appendAbout = false;

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // The menu pointer can be null, as it is when the dialog has no window.
        if (CMenu* menu = GetSystemMenu(FALSE); menu && appendAbout) {
            menu->AppendMenu(MF_SEPARATOR);
            menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, CString(u8"Quorvane 정보(&A)..."));
        }
        return TRUE;
    }

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam)
    {
        // Logged before the base call, because that call can lead on to OnCancel and the log must
        // show the command first.
        log.push_back("sys " + std::to_string(nID));
        // Windows keeps the low four bits of a system command for itself, so they are masked off
        // before comparing. The appended item arrives as 16 and stops here; 61536 (0xF060,
        // SC_CLOSE) differs and goes to the base, which cancels the dialog.
        if ((nID & 0xFFF0) != IDM_ABOUTBOX)
            CDialog::OnSysCommand(nID, lParam);
    }
    afx_msg void OnPortSetting() { log.push_back("1003"); }
    afx_msg void OnClearTx() { log.push_back("1024"); }

protected:
    void OnOK() override
    {
        log.push_back("ok");
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        log.push_back("cancel");
        CDialog::OnCancel();
    }

    DECLARE_MESSAGE_MAP()
};

// IDOK and IDCANCEL need no entry here: the base class routes them to the virtual OnOK and
// OnCancel.
BEGIN_MESSAGE_MAP(InputDialog, CDialog)
ON_WM_SYSCOMMAND()
ON_BN_CLICKED(IDC_PORT_SETTING, OnPortSetting)
ON_BN_CLICKED(IDC_CLEAR_TX, OnClearTx)
END_MESSAGE_MAP()

QMenu* OpenContextMenu(QWidget* window)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), window->mapToGlobal(QPoint(5, 5)));
    // sendEvent delivers at once and takes no ownership, so the event can live on the stack and
    // the menu can be looked up right after.
    QApplication::sendEvent(window, &event);
    return window->findChild<QMenu*>("systemMenu");
}

// Separators become "--", so one comparison covers both the texts and their positions.
std::vector<QString> ActionTexts(QMenu* menu)
{
    std::vector<QString> texts;
    for (QAction* action : menu->actions())
        texts.push_back(action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

class DialogInputTest : public ::testing::Test
{
protected:
    InputDialog dialog;
    DialogDriver driver;
};
} // namespace

TEST_F(DialogInputTest, EnterPressesTheDefaultButtonFromEditsAndPanes)
{
    INT_PTR result = driver.Run(dialog, [&](QWidget* window) {
        auto* edit = DialogDriver::Control<QLineEdit>(window, IDC_TEXT);
        edit->setFocus();
        DialogDriver::Press(edit, Qt::Key_Return);
        auto* pane = DialogDriver::Control<QPlainTextEdit>(window, IDC_TX_PANE);
        pane->setFocus();
        // Key_Enter is the keypad key, Key_Return the main one; both must press the default
        // button.
        DialogDriver::Press(pane, Qt::Key_Enter);
        EXPECT_TRUE(pane->toPlainText().isEmpty()) << "Enter is the dialog's, not a line break";
        // A check box with the focus leaves Enter to the default button too.
        auto* master = DialogDriver::Control(window, IDC_MASTER);
        master->setFocus();
        DialogDriver::Press(master, Qt::Key_Return);
        EXPECT_TRUE(window->isVisible());
    });
    EXPECT_EQ(result, DialogDriver::kLeftOpen);
    // One entry for each press: from the edit, the pane and the check box.
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"1003", "1003", "1003"}));
}

TEST_F(DialogInputTest, EnterPressesTheFocusedPushButton)
{
    driver.Run(dialog, [&](QWidget* window) {
        auto* clear = DialogDriver::Control(window, IDC_CLEAR_TX);
        clear->setFocus();
        DialogDriver::Press(clear, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.log, std::vector<std::string>{"1024"});
}

TEST_F(DialogInputTest, EnterDoesNothingWhileTheDefaultButtonIsDisabled)
{
    driver.Run(dialog, [&](QWidget* window) {
        // Done inside the callback because the control exists only while the dialog is open.
        dialog.GetDlgItem(IDC_PORT_SETTING)->EnableWindow(FALSE);
        auto* edit = DialogDriver::Control(window, IDC_TEXT);
        edit->setFocus();
        DialogDriver::Press(edit, Qt::Key_Return);
    });
    // No "ok" either: Enter does not fall back to OnOK when the default button is disabled.
    EXPECT_TRUE(dialog.log.empty());
}

TEST_F(DialogInputTest, EscapeIsCancel)
{
    INT_PTR result = driver.Run(
        dialog, [&](QWidget* window) { DialogDriver::Press(DialogDriver::Control(window, IDC_TEXT), Qt::Key_Escape); });
    EXPECT_EQ(result, IDCANCEL);
    // No "sys" entry: unlike the close box, Escape does not pass through OnSysCommand.
    EXPECT_EQ(dialog.log, std::vector<std::string>{"cancel"});
}

TEST_F(DialogInputTest, CloseBoxIsTheSystemMenuCloseThenCancel)
{
    INT_PTR result = driver.Run(dialog, [&](QWidget* window) { window->close(); });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"sys 61536", "cancel"}));
}

TEST_F(DialogInputTest, ContextMenuHoldsCloseAndTheAppendedItems)
{
    dialog.appendAbout = true;
    INT_PTR result = driver.Run(dialog, [&](QWidget* window) {
        QMenu* menu = OpenContextMenu(window);
        // A failed ASSERT leaves only the callback, so the checks after Run are still made.
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(ActionTexts(menu), (std::vector<QString>{QString::fromUtf8("닫기(&C)"), "--",
                                                           QString::fromUtf8("Quorvane 정보(&A)...")}));
        // The last action is the appended item, which OnSysCommand keeps from the base, so the
        // window stays open.
        menu->actions().back()->trigger();
        EXPECT_TRUE(window->isVisible());
        menu->close();

        menu = OpenContextMenu(window);
        ASSERT_NE(menu, nullptr);
        menu->actions().front()->trigger();
        EXPECT_FALSE(window->isVisible());
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"sys 16", "sys 61536", "cancel"}));
}

TEST_F(DialogInputTest, SystemMenuRevertDropsAppendedItems)
{
    dialog.appendAbout = true;
    driver.Run(dialog, [&](QWidget*) {
        // Close, the separator and the appended item make three.
        ASSERT_EQ(dialog.GetSystemMenu(FALSE)->Items().size(), 3u);
        EXPECT_EQ(dialog.GetSystemMenu(TRUE), nullptr);
        // Fetched again because the reverting call returns null, not the restored menu.
        const auto& items = dialog.GetSystemMenu(FALSE)->Items();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].id, SC_CLOSE);
    });
    EXPECT_EQ(dialog.GetSystemMenu(FALSE), nullptr) << "no window, no menu";
}

TEST(DialogInput, EnterInTheAboutBoxIsOk)
{
    InputDialog about(IDD_ABOUTBOX);
    DialogDriver driver;
    INT_PTR result = driver.Run(about, [&](QWidget* window) { DialogDriver::Press(window, Qt::Key_Return); });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(about.log, std::vector<std::string>{"ok"});
}

TEST(DialogInput, OkAndCancelButtonsEndThePortSettingDialog)
{
    // A new dialog and driver each round, so the log starts empty.
    for (int button : {IDOK, IDCANCEL}) {
        InputDialog port(IDD_PORT_SETTING);
        DialogDriver driver;
        INT_PTR result =
            driver.Run(port, [&](QWidget* window) { DialogDriver::Control<QAbstractButton>(window, button)->click(); });
        EXPECT_EQ(result, button);
        EXPECT_EQ(port.log, std::vector<std::string>{button == IDOK ? "ok" : "cancel"});
    }
}
