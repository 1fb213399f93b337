// Radio exchange on the Port Setting template, whose runs hold push buttons and group
// boxes: indices count only the radio buttons, groups stay apart, OK saves, Cancel not.
#include "platform/mfc/Afx.h"
#include "res/resource.h"
#include "support/DialogDriver.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

using testsupport::DialogDriver;

namespace {
// Five radio groups of one dialog are exchanged with five index members. Loading checks the button
// at each index, and OK stores the index of the checked one. CheckedIds reads the state back from
// the widgets, so the tests see what is shown and not just the members. The members outlive a run,
// which lets a second Run on the same object start from what the first one saved.
class RadioDialog : public CDialog
{
public:
    RadioDialog() : CDialog(IDD_PORT_SETTING) {}
    int m_nBaudSel = 3;
    int m_nDataBitsSel = 0;
    int m_nParitySel = 0;
    int m_nPortSel = 0;
    int m_nStopBitsSel = 0;

    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        // Each call names the first radio button of its group, and the index counts from there: 0
        // is 1200 baud, 3 is 9600 and 5 is 38400.
        DDX_Radio(pDX, IDC_PS_BAUD_1200, m_nBaudSel);
        DDX_Radio(pDX, IDC_PS_DATA_8, m_nDataBitsSel);
        DDX_Radio(pDX, IDC_PS_PARITY_NONE, m_nParitySel);
        DDX_Radio(pDX, IDC_PS_COM1, m_nPortSel);
        DDX_Radio(pDX, IDC_PS_STOP_1, m_nStopBitsSel);
    }
};

std::vector<int> CheckedIds(QWidget* window)
{
    std::vector<int> ids;
    // Walks the template, so the ids come in template order (port, baud, data, parity, stop)
    // whatever the order of the clicks. Expected lists must keep that order.
    for (const DlgItemTemplate& item : AfxFindDialogTemplate(IDD_PORT_SETTING)->items) {
        if (item.kind == DlgItemKind::AutoRadio && DialogDriver::Control<QAbstractButton>(window, item.id)->isChecked())
            ids.push_back(item.id);
    }
    return ids;
}

void Click(QWidget* window, int id)
{
    DialogDriver::Control<QAbstractButton>(window, id)->click();
}
} // namespace

TEST(PortSettingRadio, FirstShowingChecksTheDefaults)
{
    RadioDialog dialog;
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        EXPECT_EQ(CheckedIds(window),
                  (std::vector<int>{IDC_PS_COM1, IDC_PS_BAUD_9600, IDC_PS_DATA_8, IDC_PS_PARITY_NONE, IDC_PS_STOP_1}));
    });
}

TEST(PortSettingRadio, OkSavesIndicesThatTheNextShowingChecks)
{
    RadioDialog dialog;
    DialogDriver driver;
    INT_PTR result = driver.Run(dialog, [&](QWidget* window) {
        for (int id : {IDC_PS_COM4, IDC_PS_BAUD_38400, IDC_PS_DATA_7, IDC_PS_PARITY_EVEN, IDC_PS_STOP_2})
            Click(window, id);
        // Each click changed its own group only.
        EXPECT_EQ(CheckedIds(window),
                  (std::vector<int>{IDC_PS_COM4, IDC_PS_BAUD_38400, IDC_PS_DATA_7, IDC_PS_PARITY_EVEN, IDC_PS_STOP_2}));
        Click(window, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nPortSel, 3);
    EXPECT_EQ(dialog.m_nBaudSel, 5);
    EXPECT_EQ(dialog.m_nDataBitsSel, 1);
    EXPECT_EQ(dialog.m_nParitySel, 2);
    EXPECT_EQ(dialog.m_nStopBitsSel, 1);

    // The second showing loads the saved indices. COM6 and 1200 baud are then clicked but dropped
    // by Cancel, so 3 and 5 remain.
    driver.Run(dialog, [&](QWidget* window) {
        EXPECT_EQ(CheckedIds(window),
                  (std::vector<int>{IDC_PS_COM4, IDC_PS_BAUD_38400, IDC_PS_DATA_7, IDC_PS_PARITY_EVEN, IDC_PS_STOP_2}));
        Click(window, IDC_PS_COM6);
        Click(window, IDC_PS_BAUD_1200);
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(dialog.m_nPortSel, 3) << "Cancel saves nothing";
    EXPECT_EQ(dialog.m_nBaudSel, 5);
}

TEST(PortSettingRadio, IndexOutsideAGroupLeavesItClear)
{
    RadioDialog dialog;
    dialog.m_nStopBitsSel = 2; // the stop-bits group has two buttons
    dialog.m_nDataBitsSel = -1;
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        EXPECT_EQ(CheckedIds(window), (std::vector<int>{IDC_PS_COM1, IDC_PS_BAUD_9600, IDC_PS_PARITY_NONE}));
        Click(window, IDOK);
    });
    // Saving a group with no checked button gives -1, so the 2 set above does not survive OK.
    EXPECT_EQ(dialog.m_nStopBitsSel, -1);
    EXPECT_EQ(dialog.m_nDataBitsSel, -1);
}
