// Pictures of a Master and a Slave window after an exchange over the simulated radio, for
// people (docs/e2e-master.png, docs/e2e-slave.png), taken offscreen with QWidget::grab.
// Runs only when QUORVANE_SCREENSHOT_DIR names the directory to write to
// (scripts/screenshots.sh e2e sets it); otherwise the test is skipped.
#if defined(QUORVANE_HAVE_SIM)

#include "platform/mfc/WidgetText.h"
#include "tests/support/TwoStations.h"

#include <QDir>
#include <QPixmap>

namespace {
using namespace e2etest;

using E2eScreenshotsThreaded = TwoStationTest;

TEST_F(E2eScreenshotsThreaded, MasterAndSlaveAfterAnExchange)
{
    const char* dir = std::getenv("QUORVANE_SCREENSHOT_DIR");
    if (!dir)
        GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR is not set";
    RunBoth([&] {
        ConnectBoth();
        master.SetEdit(IDC_TEXT, "Hello, Ostrel!");
        Exchange(slave, [&] { master.Click(IDC_SEND); });
        slave.SetEdit(IDC_TEXT, QString::fromUtf8(u8"전파 송신 시작"));
        Exchange(master, [&] { slave.Click(IDC_SEND); });
        for (int button : {IDC_LED1_ON, IDC_LED3_ON})
            Exchange(slave, [&] { master.Click(button); });
        Exchange(master, [&] { slave.Click(IDC_LED2_ON); });
        // A few packets of the transmit test. Every packet of the Master reaches the Slave,
        // so the Slave has them all once its received counter equals the Master's written one
        // (the test's own timer may add one between the ticks).
        const auto allArrived = [&] { return slave.dlg.m_nRxCount == master.dlg.m_nTxCount; };
        master.Click(IDC_TX_TEST);
        for (int i = 0; i < 3; ++i) {
            SendMessageA(master.dlg.m_hWnd, WM_TIMER, TIMER_TX_TEST, 0);
            EXPECT_TRUE(WaitFor(allArrived));
        }
        master.Click(IDC_TX_TEST);
        EXPECT_TRUE(WaitFor(allArrived));

        // Counters and panes are shown a little later (every 40 or 100 ms); the picture is now.
        platform::FlushWidgetTexts();
        for (const Station* s : {&master, &slave}) {
            const QString file = s == &master ? "e2e-master.png" : "e2e-slave.png";
            const QString path = QDir(QString::fromLocal8Bit(dir)).filePath(file);
            EXPECT_TRUE(s->window->grab().save(path)) << path.toStdString();
        }
    });
}

} // namespace

#endif // QUORVANE_HAVE_SIM
