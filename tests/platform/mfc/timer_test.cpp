// Window timers: WM_TIMER through the message map, also inside nested modal loops (a
// message box or another dialog), re-arming, killing (also from the handler itself), and
// the end of every timer with its window.
#include "platform/mfc/Afx.h"
#include "res/resource.h"
#include "tests/support/DialogDriver.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using testsupport::DialogDriver;

namespace {
class TimerDialog : public CDialog
{
public:
    TimerDialog() : CDialog(IDD_ABOUTBOX) {}

    std::vector<UINT_PTR> ticks;
    std::function<void(UINT_PTR)> onTick;

    afx_msg void OnTimer(UINT_PTR nIDEvent)
    {
        ticks.push_back(nIDEvent);
        if (onTick)
            onTick(nIDEvent);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TimerDialog, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

// Lets the event loop run for a while (not a measurement: only to give timers a chance).
void Pump(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

TEST(Timer, TicksInsideANestedMessageBox)
{
    TimerDialog dialog;
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        EXPECT_EQ(dialog.SetTimer(100, 10), 100u);
        QMessageBox box(QMessageBox::Information, "nested", "nested", QMessageBox::Ok, window);
        dialog.onTick = [&](UINT_PTR) {
            if (dialog.ticks.size() == 3)
                box.done(QMessageBox::Ok);
        };
        box.exec();
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.ticks, (std::vector<UINT_PTR>{100, 100, 100}));
}

TEST(Timer, TicksInsideANestedDialog)
{
    TimerDialog dialog;
    CDialog inner(IDD_PORT_SETTING);
    DialogDriver driver;
    INT_PTR innerResult = 0;
    driver.Run(dialog, [&](QWidget*) {
        dialog.SetTimer(7, 10);
        dialog.onTick = [&](UINT_PTR) {
            if (dialog.ticks.size() == 2)
                inner.EndDialog(IDOK);
        };
        innerResult = inner.DoModal();
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(innerResult, IDOK);
    EXPECT_EQ(dialog.ticks, (std::vector<UINT_PTR>{7, 7}));
}

TEST(Timer, SettingAgainReplacesTheIntervalAndKillEndsIt)
{
    TimerDialog dialog;
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget*) {
        dialog.SetTimer(5, 60000);
        EXPECT_EQ(dialog.GetTimerElapse(5), 60000u);
        dialog.SetTimer(5, 20);
        EXPECT_EQ(dialog.GetTimerElapse(5), 20u);
        dialog.onTick = [&](UINT_PTR) { dialog.KillTimer(5); };
        Pump(200);
        EXPECT_EQ(dialog.GetTimerElapse(5), 0u);
        EXPECT_FALSE(dialog.KillTimer(5));
        dialog.EndDialog(IDOK);
    });
    // One timer, killed by its own first tick: one tick only.
    EXPECT_EQ(dialog.ticks, std::vector<UINT_PTR>{5});
}

TEST(Timer, TimersEndWithTheirWindow)
{
    TimerDialog dialog;
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget*) {
        dialog.SetTimer(100, 60000);
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.GetTimerElapse(100), 0u);
    EXPECT_EQ(dialog.SetTimer(100, 10), 0u) << "no window, no timer";
    EXPECT_FALSE(dialog.KillTimer(100));
    Pump(30);
    EXPECT_TRUE(dialog.ticks.empty());
}
