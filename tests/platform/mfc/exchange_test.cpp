// Dialog data exchange on the main dialog's template: loading and saving the members,
// the failure rules (first failure stops, message box, focus), the byte limit of a text
// edit in code page 949, and the silence of change notifications during an exchange.
#include "platform/mfc/Afx.h"
#include "res/resource.h"
#include "tests/support/DialogDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

using testsupport::DialogDriver;

namespace {
// The main dialog's exchange in miniature, in the same order of steps.
class ExchangeDialog : public CDialog
{
public:
    ExchangeDialog() : CDialog(IDD_QUORVANE_DIALOG) {}

    CButton m_btnTxTest;
    CString m_strText;
    int m_nRate = 3;
    UINT m_nId = 255;
    int m_nChannel = 15;
    int m_nParity = 0;
    UINT m_nDa = 255;
    int m_bRpDu = 0;
    int m_bMaster = 0;

    int m_changeId = 0;
    int m_changeDa = 0;
    bool m_saveOnChange = false;

    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_TX_TEST, m_btnTxTest);
        DDX_Text(pDX, IDC_TEXT, m_strText);
        DDV_MaxChars(pDX, m_strText, 20);
        DDX_Radio(pDX, IDC_RATE_1200, m_nRate);
        DDX_Text(pDX, IDC_ID, m_nId);
        DDV_MinMaxUInt(pDX, m_nId, 0, 255);
        DDX_Radio(pDX, IDC_CH_0, m_nChannel);
        DDX_Radio(pDX, IDC_PARITY_NONE, m_nParity);
        DDX_Text(pDX, IDC_DA, m_nDa);
        DDV_MinMaxUInt(pDX, m_nDa, 0, 255);
        DDX_Check(pDX, IDC_RP_DU, m_bRpDu);
        DDX_Check(pDX, IDC_MASTER, m_bMaster);
    }

    afx_msg void OnChangeId()
    {
        ++m_changeId;
        if (m_saveOnChange)
            UpdateData(TRUE);
    }
    afx_msg void OnChangeDa() { ++m_changeDa; }

    // The template starts the setting controls disabled; the tests type into them.
    void EnableEdits()
    {
        GetDlgItem(IDC_ID)->EnableWindow(TRUE);
        GetDlgItem(IDC_DA)->EnableWindow(TRUE);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ExchangeDialog, CDialog)
ON_EN_CHANGE(IDC_DA, OnChangeDa)
ON_EN_CHANGE(IDC_ID, OnChangeId)
END_MESSAGE_MAP()

bool Checked(QWidget* window, int id)
{
    return DialogDriver::Control<QAbstractButton>(window, id)->isChecked();
}

QLineEdit* Edit(QWidget* window, int id)
{
    return DialogDriver::Control<QLineEdit>(window, id);
}

class ExchangeTest : public ::testing::Test
{
protected:
    ExchangeDialog dialog;
    DialogDriver driver;
};
} // namespace

TEST_F(ExchangeTest, LoadingWritesEveryMemberIntoItsControl)
{
    dialog.m_strText = CString(u8"안녕 hello");
    driver.Run(dialog, [&](QWidget* window) {
        EXPECT_EQ(Edit(window, IDC_TEXT)->text(), QString::fromUtf8("안녕 hello"));
        EXPECT_EQ(Edit(window, IDC_ID)->text(), "255");
        EXPECT_EQ(Edit(window, IDC_DA)->text(), "255");
        EXPECT_TRUE(Checked(window, IDC_RATE_9600));
        EXPECT_TRUE(Checked(window, IDC_CH_15));
        EXPECT_TRUE(Checked(window, IDC_PARITY_NONE));
        EXPECT_FALSE(Checked(window, IDC_MASTER));
        // One button per group: the runs do not share exclusivity.
        int checked = 0;
        for (int id : {IDC_CH_0, IDC_CH_1, IDC_CH_9, IDC_CH_14, IDC_RATE_1200, IDC_RATE_38400, IDC_PARITY_EVEN})
            checked += Checked(window, id);
        EXPECT_EQ(checked, 0);
        // DDX_Control bound the member on the first exchange.
        EXPECT_EQ(dialog.m_btnTxTest.GetWidget(), DialogDriver::Control(window, IDC_TX_TEST));
        EXPECT_NE(dialog.m_btnTxTest.m_hWnd, nullptr);
    });
    EXPECT_EQ(dialog.m_btnTxTest.m_hWnd, nullptr) << "controls are unbound when the dialog ends";
    EXPECT_TRUE(driver.boxes.empty());
}

TEST_F(ExchangeTest, SavingTakesIndicesTextsAndChecks)
{
    driver.Run(dialog, [&](QWidget* window) {
        dialog.EnableEdits();
        DialogDriver::Control<QAbstractButton>(window, IDC_RATE_38400)->click();
        DialogDriver::Control<QAbstractButton>(window, IDC_CH_9)->click();
        DialogDriver::Control<QAbstractButton>(window, IDC_PARITY_EVEN)->click();
        DialogDriver::Control<QAbstractButton>(window, IDC_MASTER)->click();
        Edit(window, IDC_TEXT)->setText(QString::fromUtf8("가나"));
        Edit(window, IDC_ID)->setText(" 7 ");
        Edit(window, IDC_DA)->setText("0");
        EXPECT_TRUE(dialog.UpdateData(TRUE));
    });
    EXPECT_EQ(dialog.m_nRate, 5);
    EXPECT_EQ(dialog.m_nChannel, 9);
    EXPECT_EQ(dialog.m_nParity, 2);
    EXPECT_EQ(dialog.m_bMaster, 1);
    EXPECT_EQ(dialog.m_strText.Bytes(), "\xB0\xA1\xB3\xAA"); // 가나 in code page 949
    EXPECT_EQ(dialog.m_nId, 7u);
    EXPECT_EQ(dialog.m_nDa, 0u);
    EXPECT_TRUE(driver.boxes.empty());
}

TEST_F(ExchangeTest, RadioIndexOutsideTheGroupClearsItAndSavesMinusOne)
{
    dialog.m_nRate = -1;
    dialog.m_nChannel = 16;
    driver.Run(dialog, [&](QWidget* window) {
        for (int id : {IDC_RATE_1200, IDC_RATE_2400, IDC_RATE_4800, IDC_RATE_9600, IDC_RATE_19200, IDC_RATE_38400})
            EXPECT_FALSE(Checked(window, id)) << id;
        EXPECT_FALSE(Checked(window, IDC_CH_15));
        EXPECT_TRUE(dialog.UpdateData(TRUE));
        EXPECT_EQ(dialog.m_nRate, -1);
        EXPECT_EQ(dialog.m_nChannel, -1);
        // The group is exclusive again once a button is clicked.
        DialogDriver::Control<QAbstractButton>(window, IDC_RATE_2400)->click();
        DialogDriver::Control<QAbstractButton>(window, IDC_RATE_4800)->click();
        EXPECT_FALSE(Checked(window, IDC_RATE_2400));
        EXPECT_TRUE(dialog.UpdateData(TRUE));
        EXPECT_EQ(dialog.m_nRate, 2);
        // Loading -1 clears a group that has a checked button.
        dialog.m_nRate = -1;
        dialog.UpdateData(FALSE);
        EXPECT_FALSE(Checked(window, IDC_RATE_4800));
        EXPECT_TRUE(dialog.UpdateData(TRUE));
        EXPECT_EQ(dialog.m_nRate, -1);
    });
}

// A failing step: the steps before it are saved, it and the steps after it are not, the
// focus is on its control and one box tells why.
struct FailureCase
{
    const char* name;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
    const char8_t* idText;
    const char8_t* message;
};

class ExchangeFailureTest : public ExchangeTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(ExchangeFailureTest, StopsAtTheFailingStep)
{
    const FailureCase& c = GetParam();
    BOOL ok = TRUE;
    QWidget* focusDuringBox = nullptr;
    driver.Run(dialog, [&](QWidget* window) {
        dialog.EnableEdits();
        DialogDriver::Control<QAbstractButton>(window, IDC_RATE_1200)->click(); // step before: saved
        DialogDriver::Control<QAbstractButton>(window, IDC_CH_0)->click();      // step after: not saved
        DialogDriver::Control<QAbstractButton>(window, IDC_MASTER)->click();    // last step: not saved
        Edit(window, IDC_TEXT)->setText("abc");
        Edit(window, IDC_ID)->setText(QString::fromUtf8(reinterpret_cast<const char*>(c.idText)));
        driver.onBox = [&](const testsupport::AnsweredBox&) { focusDuringBox = window->focusWidget(); };
        ok = dialog.UpdateData(TRUE);
        EXPECT_EQ(focusDuringBox, Edit(window, IDC_ID)) << "the focus moves before the box shows";
        EXPECT_EQ(window->focusWidget(), Edit(window, IDC_ID));
    });
    EXPECT_FALSE(ok);
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes[0].text, reinterpret_cast<const char*>(c.message));
    EXPECT_EQ(driver.boxes[0].type, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(dialog.m_strText, CString("abc"));
    EXPECT_EQ(dialog.m_nRate, 0);
    EXPECT_EQ(dialog.m_nId, 255u);
    EXPECT_EQ(dialog.m_nChannel, 15);
    EXPECT_EQ(dialog.m_bMaster, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ExchangeFailureTest,
    ::testing::Values(FailureCase{"Empty", u8"", u8"양의 정수를 입력하십시오."},
                      FailureCase{"Blanks", u8"   ", u8"양의 정수를 입력하십시오."},
                      FailureCase{"Letters", u8"12a", u8"양의 정수를 입력하십시오."},
                      FailureCase{"Negative", u8"-1", u8"양의 정수를 입력하십시오."},
                      FailureCase{"Beyond32Bits", u8"4294967296", u8"양의 정수를 입력하십시오."},
                      FailureCase{"AboveRange", u8"256", u8"0와(과) 255 사이의 정수를 입력하십시오."},
                      FailureCase{"Largest32Bit", u8"4294967295", u8"0와(과) 255 사이의 정수를 입력하십시오."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, TextLongerThanTheLimitFailsWithTheLengthMessage)
{
    BOOL ok = TRUE;
    driver.Run(dialog, [&](QWidget* window) {
        // Setting the text bypasses the typing limit, as WM_SETTEXT does on Windows.
        Edit(window, IDC_TEXT)->setText(QString(21, QLatin1Char('x')));
        DialogDriver::Control<QAbstractButton>(window, IDC_RATE_1200)->click();
        ok = dialog.UpdateData(TRUE);
        EXPECT_EQ(window->focusWidget(), Edit(window, IDC_TEXT));
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{"20 이하의 문자를 입력하십시오."});
    EXPECT_TRUE(dialog.m_strText.IsEmpty()) << "the failing member keeps its old value";
    EXPECT_EQ(dialog.m_nRate, 3) << "steps after the failure are not saved";
}

TEST_F(ExchangeTest, TypingStopsAtTwentyBytesOfCodePage949)
{
    driver.Run(dialog, [&](QWidget* window) {
        QLineEdit* edit = Edit(window, IDC_TEXT);
        DialogDriver::Type(edit, "abcdefghijklmnopqrstuvwxyz");
        EXPECT_EQ(edit->text(), "abcdefghijklmnopqrst");

        edit->clear();
        DialogDriver::Type(edit, QString::fromUtf8("가나다라마바사아자차카타"));
        EXPECT_EQ(edit->text(), QString::fromUtf8("가나다라마바사아자차"));

        // Mixed: 19 Latin bytes leave room for one more Latin letter, not a syllable.
        edit->clear();
        DialogDriver::Type(edit, QString(19, QLatin1Char('a')) + QString::fromUtf8("가b"));
        EXPECT_EQ(edit->text(), QString(19, QLatin1Char('a')) + "b");
        EXPECT_TRUE(dialog.UpdateData(TRUE));
    });
    EXPECT_EQ(dialog.m_strText.GetLength(), 20);
}

TEST_F(ExchangeTest, NoChangeNotificationWhileAnExchangeRuns)
{
    driver.Run(dialog, [&](QWidget* window) {
        EXPECT_EQ(dialog.m_changeId, 0) << "the loading exchange of OnInitDialog is silent";
        EXPECT_EQ(dialog.m_changeDa, 0);
        dialog.m_nId = 17;
        dialog.UpdateData(FALSE);
        EXPECT_EQ(Edit(window, IDC_ID)->text(), "17");
        EXPECT_EQ(dialog.m_changeId, 0);

        // Outside an exchange every change notifies, typed or set.
        dialog.EnableEdits();
        dialog.SetDlgItemText(IDC_DA, "3");
        EXPECT_EQ(dialog.m_changeDa, 1);
        DialogDriver::Type(Edit(window, IDC_ID), "4");
        EXPECT_EQ(dialog.m_changeId, 1);
    });
}

TEST_F(ExchangeTest, ChangeHandlerThatSavesShowsTheFieldMessageOnce)
{
    // As OnChangeId does: every keystroke saves and validates all members.
    dialog.m_saveOnChange = true;
    driver.Run(dialog, [&](QWidget* window) {
        dialog.EnableEdits();
        QLineEdit* id = Edit(window, IDC_ID);
        id->setFocus();
        id->end(false);
        DialogDriver::Press(id, Qt::Key_Backspace);
        DialogDriver::Press(id, Qt::Key_Backspace);
        DialogDriver::Press(id, Qt::Key_Backspace);
        EXPECT_EQ(id->text(), "");
        DialogDriver::Type(id, "256");
    });
    // "25" and "2" are fine, "" is no number, "2", "25" fine again, "256" out of range.
    EXPECT_EQ(driver.BoxTexts(),
              (std::vector<std::string>{"양의 정수를 입력하십시오.", "0와(과) 255 사이의 정수를 입력하십시오."}));
    EXPECT_EQ(dialog.m_changeId, 6);
    EXPECT_EQ(dialog.m_nId, 25u);
}
