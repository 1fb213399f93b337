// Message maps: which handler a message reaches, through a derived map and its base,
// and what falls through to the default handling.
#include "platform/mfc/Wnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Base half of the maps under test. Each handler, and the DefWindowProc override, appends a line
// to the one log, so a test can check which code ran and in what order. DerivedWnd inherits the
// log, so entries of both maps land in the same sequence.
class BaseWnd : public CWnd
{
public:
    std::vector<std::string> log;

    afx_msg void OnBase100() { log.push_back("base 100"); }
    afx_msg void OnBase200() { log.push_back("base 200"); }
    // The sum makes the result depend on both parameters: 2 and 3 must come back as 5, which shows
    // that wParam and lParam both arrive and that the handler's return value reaches the caller.
    afx_msg LRESULT OnPrivate(WPARAM wParam, LPARAM lParam)
    {
        log.push_back("private");
        return static_cast<LRESULT>(wParam) + lParam;
    }
    afx_msg void OnTimer(UINT_PTR nIDEvent) { log.push_back("timer " + std::to_string(nIDEvent)); }

protected:
    // Logs the message number before forwarding, so a message that no entry takes still leaves a
    // trace: WM_COMMAND gives "default 273" and WM_USER + 11 gives "default 1035". A handler that
    // calls its CWnd base handling leaves its own line first and this one after it.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        log.push_back("default " + std::to_string(message));
        return CWnd::DefWindowProc(message, wParam, lParam);
    }

    DECLARE_MESSAGE_MAP()
};

// The second argument names the class whose map is searched next. Entry 200 here is also present
// in the derived map, while 100, the private message and the timer exist only here and are found
// through the base link.
BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
ON_COMMAND(100, OnBase100)
ON_COMMAND(200, OnBase200)
ON_MESSAGE(WM_USER + 10, OnPrivate)
ON_WM_TIMER()
END_MESSAGE_MAP()

class DerivedWnd : public BaseWnd
{
public:
    // Has the same command id as OnBase200. The derived map is searched first, so on a DerivedWnd
    // only this one runs.
    afx_msg void OnDerived200() { log.push_back("derived 200"); }
    afx_msg void OnFirst300() { log.push_back("first 300"); }
    afx_msg void OnSecond300() { log.push_back("second 300"); }
    afx_msg void OnChange300() { log.push_back("change 300"); }
    // Logs before calling the base handling, which ends in DefWindowProc. The expected log is
    // therefore "sys 61536" (SC_CLOSE) followed by "default 274" (WM_SYSCOMMAND); swapping the two
    // statements would reverse it.
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam)
    {
        log.push_back("sys " + std::to_string(nID));
        // The base handling is the default handling of the message being handled.
        CWnd::OnSysCommand(nID, lParam);
    }

    DECLARE_MESSAGE_MAP()
};

// The order of entries matters. Two entries share id 300 and the clicked code, and the first one
// listed wins, so OnSecond300 must stay unreached. The change entry has the same id but another
// notification code, so it doesn't compete with them.
BEGIN_MESSAGE_MAP(DerivedWnd, BaseWnd)
ON_COMMAND(200, OnDerived200)
ON_BN_CLICKED(300, OnFirst300)
ON_BN_CLICKED(300, OnSecond300)
ON_EN_CHANGE(300, OnChange300)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

struct DispatchCase
{
    // Also becomes the suffix of the generated test name, so it must be unique and hold only
    // characters that GoogleTest accepts there.
    const char* name;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // The complete expected log, in order; an additional handler call fails the case as much as a
    // missing one.
    std::vector<std::string> log;
    LRESULT result;
};

class MessageMapDispatch : public ::testing::TestWithParam<DispatchCase>
{
};
} // namespace

TEST_P(MessageMapDispatch, ReachesTheFirstMatchingEntry)
{
    const DispatchCase& c = GetParam();
    DerivedWnd wnd;
    EXPECT_EQ(wnd.WindowProc(c.message, c.wParam, c.lParam), c.result);
    EXPECT_EQ(wnd.log, c.log);
}

// MAKEWPARAM puts the command id in the low word and the notification code in the high word.
// BN_CLICKED is 0, the code a plain ON_COMMAND entry answers, so id 100 with BN_CLICKED reaches
// OnBase100, while id 100 with EN_CHANGE falls through to the default.
INSTANTIATE_TEST_SUITE_P(
    Messages, MessageMapDispatch,
    ::testing::Values(DispatchCase{"BaseCommand", WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), 0, {"base 100"}, 0},
                      DispatchCase{
                          "DerivedShadowsBase", WM_COMMAND, MAKEWPARAM(200, BN_CLICKED), 0, {"derived 200"}, 0},
                      DispatchCase{"FirstOfTwoEntries", WM_COMMAND, MAKEWPARAM(300, BN_CLICKED), 0, {"first 300"}, 0},
                      DispatchCase{"NotificationCode", WM_COMMAND, MAKEWPARAM(300, EN_CHANGE), 0, {"change 300"}, 0},
                      DispatchCase{"CodeMustMatch", WM_COMMAND, MAKEWPARAM(100, EN_CHANGE), 0, {"default 273"}, 0},
                      DispatchCase{"UnknownCommand", WM_COMMAND, MAKEWPARAM(301, BN_CLICKED), 0, {"default 273"}, 0},
                      DispatchCase{"PrivateMessageResult", WM_USER + 10, 2, 3, {"private"}, 5},
                      DispatchCase{"TimerId", WM_TIMER, 7, 0, {"timer 7"}, 0},
                      DispatchCase{"HandlerThenDefault", WM_SYSCOMMAND, SC_CLOSE, 0, {"sys 61536", "default 274"}, 0},
                      DispatchCase{"Unhandled", WM_USER + 11, 0, 0, {"default 1035"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageMap, BaseObjectDoesNotSeeDerivedEntries)
{
    BaseWnd wnd;
    wnd.WindowProc(WM_COMMAND, MAKEWPARAM(200, BN_CLICKED), 0);
    wnd.WindowProc(WM_COMMAND, MAKEWPARAM(300, BN_CLICKED), 0);
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"base 200", "default 273"}));
}

// Calls the map directly, without WindowProc around it. The result starts at -1 so that 9 can only
// come from the handler (4 + 5). The unmatched WM_PAINT returns false and adds no "default" line,
// so the default handling is left to the caller.
TEST(MessageMap, DispatchReportsWhetherAnEntryMatched)
{
    DerivedWnd wnd;
    LRESULT result = -1;
    EXPECT_TRUE(wnd.DispatchMessageMap(WM_USER + 10, 4, 5, result));
    EXPECT_EQ(result, 9);
    EXPECT_FALSE(wnd.DispatchMessageMap(WM_PAINT, 0, 0, result));
    EXPECT_EQ(wnd.log, std::vector<std::string>{"private"});
}
