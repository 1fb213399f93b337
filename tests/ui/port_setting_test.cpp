// The Port Setting dialog: what its first showing proposes, how OK and Cancel carry the
// five choices from one showing to the next, how the radio groups map to indices and to
// port parameters (an index outside its group included), and that the groups never disturb
// each other.
#include "platform/mfc/Afx.h"
#include "protocol/PortTables.h"
#include "res/resource.h"
#include "tests/support/DialogDriver.h"
#include "ui/PortSetting.h"

#include <QAbstractButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using testsupport::DialogDriver;

namespace {
// The radio groups in template order of their buttons.
const std::vector<std::vector<int>> kGroups{
    {IDC_PS_COM1, IDC_PS_COM2, IDC_PS_COM3, IDC_PS_COM4, IDC_PS_COM5, IDC_PS_COM6},
    {IDC_PS_BAUD_1200, IDC_PS_BAUD_2400, IDC_PS_BAUD_4800, IDC_PS_BAUD_9600, IDC_PS_BAUD_19200, IDC_PS_BAUD_38400},
    {IDC_PS_DATA_8, IDC_PS_DATA_7, IDC_PS_DATA_6},
    {IDC_PS_PARITY_NONE, IDC_PS_PARITY_ODD, IDC_PS_PARITY_EVEN},
    {IDC_PS_STOP_1, IDC_PS_STOP_2},
};

QAbstractButton* Button(QWidget* window, int id)
{
    auto* button = DialogDriver::Control<QAbstractButton>(window, id);
    EXPECT_NE(button, nullptr) << "no button " << id;
    return button;
}

// The ids of the checked buttons, group by group (0 where a group has none, a second
// checked button shows as a negative id).
std::vector<int> CheckedButtons(QWidget* window)
{
    std::vector<int> checked;
    for (const auto& group : kGroups) {
        int found = 0;
        for (int id : group) {
            if (QAbstractButton* b = Button(window, id); b && b->isChecked())
                found = found ? -id : id;
        }
        checked.push_back(found);
    }
    return checked;
}

// The five indices in the order of kGroups.
std::vector<int> Indices(const CPortSetting& dlg)
{
    return {dlg.m_nPortSel, dlg.m_nBaudSel, dlg.m_nDataBitsSel, dlg.m_nParitySel, dlg.m_nStopBitsSel};
}

const std::vector<int> kDefaultChecks{IDC_PS_COM1, IDC_PS_BAUD_9600, IDC_PS_DATA_8, IDC_PS_PARITY_NONE, IDC_PS_STOP_1};
const std::vector<int> kOtherChecks{IDC_PS_COM4, IDC_PS_BAUD_38400, IDC_PS_DATA_7, IDC_PS_PARITY_EVEN, IDC_PS_STOP_2};

// Shows the dialog once and returns the checks it showed on opening.
std::vector<int> ShowAndLook(CPortSetting& dlg, DialogDriver& driver)
{
    std::vector<int> shown;
    const INT_PTR result = driver.Run(dlg, [&](QWidget* window) {
        shown = CheckedButtons(window);
        Button(window, IDCANCEL)->click();
    });
    EXPECT_EQ(result, IDCANCEL);
    return shown;
}
} // namespace

TEST(PortSetting, FirstShowingProposesCom1At9600With8N1)
{
    CPortSetting dlg;
    EXPECT_EQ(Indices(dlg), (std::vector<int>{0, 3, 0, 0, 0}));
    DialogDriver driver;
    EXPECT_EQ(ShowAndLook(dlg, driver), kDefaultChecks);
    EXPECT_TRUE(driver.boxes.empty());
}

TEST(PortSetting, OkKeepsTheChoicesForTheNextShowing)
{
    CPortSetting dlg;
    DialogDriver driver;
    const INT_PTR result = driver.Run(dlg, [&](QWidget* window) {
        for (int id : kOtherChecks)
            Button(window, id)->click();
        EXPECT_EQ(CheckedButtons(window), kOtherChecks);
        Button(window, IDOK)->click();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Indices(dlg), (std::vector<int>{3, 5, 1, 2, 1}));

    // What the main dialog opens the port with.
    EXPECT_EQ(protocol::g_anPortNumbers[dlg.m_nPortSel], 4);
    EXPECT_EQ(protocol::g_anBaudRates[dlg.m_nBaudSel], 38400);
    EXPECT_EQ(protocol::g_anDataBits[dlg.m_nDataBitsSel], 7);
    EXPECT_EQ(protocol::g_anParities[dlg.m_nParitySel], 2);
    EXPECT_EQ(protocol::g_anStopBits[dlg.m_nStopBitsSel], 2);

    EXPECT_EQ(ShowAndLook(dlg, driver), kOtherChecks);
}

// An index outside its group (never left by the dialog itself) checks no button of that
// group, and OK then stores -1 for it, as DDX_Radio does for a group with none checked; the
// other groups keep theirs.
TEST(PortSetting, IndexOutsideAGroupLeavesItClear)
{
    CPortSetting dlg;
    dlg.m_nStopBitsSel = 2; // the stop-bits group has two buttons
    dlg.m_nDataBitsSel = -1;
    DialogDriver driver;
    const INT_PTR result = driver.Run(dlg, [&](QWidget* window) {
        EXPECT_EQ(CheckedButtons(window), (std::vector<int>{IDC_PS_COM1, IDC_PS_BAUD_9600, 0, IDC_PS_PARITY_NONE, 0}));
        Button(window, IDOK)->click();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Indices(dlg), (std::vector<int>{0, 3, -1, 0, -1}));
}

// However the dialog is cancelled, clicks made in it are forgotten.
struct CancelCase
{
    const char* name;
    void (*cancel)(QWidget* window, CPortSetting& dlg);
};

void PrintTo(const CancelCase& c, std::ostream* os)
{
    *os << c.name;
}

class PortSettingCancel : public testing::TestWithParam<CancelCase>
{
};

TEST_P(PortSettingCancel, LeavesTheLastConfirmedChoices)
{
    CPortSetting dlg;
    DialogDriver driver;
    // First confirm a non-default choice, so "unchanged" is not just "the defaults".
    driver.Run(dlg, [&](QWidget* window) {
        for (int id : kOtherChecks)
            Button(window, id)->click();
        Button(window, IDOK)->click();
    });
    const std::vector<int> confirmed = Indices(dlg);

    const INT_PTR result = driver.Run(dlg, [&](QWidget* window) {
        for (int id : {IDC_PS_COM6, IDC_PS_BAUD_1200, IDC_PS_DATA_6, IDC_PS_PARITY_ODD, IDC_PS_STOP_1})
            Button(window, id)->click();
        GetParam().cancel(window, dlg);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Indices(dlg), confirmed);
    EXPECT_EQ(ShowAndLook(dlg, driver), kOtherChecks);
}

INSTANTIATE_TEST_SUITE_P(
    PortSetting, PortSettingCancel,
    testing::Values(CancelCase{"CancelButton", [](QWidget* w, CPortSetting&) { Button(w, IDCANCEL)->click(); }},
                    CancelCase{"Escape", [](QWidget* w, CPortSetting&) { DialogDriver::Press(w, Qt::Key_Escape); }},
                    CancelCase{"CloseBox", [](QWidget* w, CPortSetting&) { w->close(); }}),
    [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// Every radio button: a click checks it alone in its group, leaves the other groups as
// they were, and OK stores its index in its group's member.
struct RadioCase
{
    int group, index;
};

void PrintTo(const RadioCase& c, std::ostream* os)
{
    *os << "group " << c.group << " index " << c.index;
}

class PortSettingRadio : public testing::TestWithParam<RadioCase>
{
};

TEST_P(PortSettingRadio, ClickChangesOnlyItsOwnGroup)
{
    const auto [group, index] = GetParam();
    const int id = kGroups[group][index];
    CPortSetting dlg;
    DialogDriver driver;
    const INT_PTR result = driver.Run(dlg, [&](QWidget* window) {
        Button(window, id)->click();
        std::vector<int> expected = kDefaultChecks;
        expected[group] = id;
        EXPECT_EQ(CheckedButtons(window), expected);
        Button(window, IDOK)->click();
    });
    EXPECT_EQ(result, IDOK);
    std::vector<int> expected{0, 3, 0, 0, 0};
    expected[group] = index;
    EXPECT_EQ(Indices(dlg), expected);
}

namespace {
std::vector<RadioCase> AllRadios()
{
    std::vector<RadioCase> cases;
    for (int g = 0; g < static_cast<int>(kGroups.size()); ++g)
        for (int i = 0; i < static_cast<int>(kGroups[g].size()); ++i)
            cases.push_back({g, i});
    return cases;
}

std::string RadioName(const testing::TestParamInfo<RadioCase>& info)
{
    static const char* const names[] = {"Port", "Baud", "DataBits", "Parity", "StopBits"};
    return std::string(names[info.param.group]) + std::to_string(info.param.index);
}
} // namespace

INSTANTIATE_TEST_SUITE_P(PortSetting, PortSettingRadio, testing::ValuesIn(AllRadios()), RadioName);
