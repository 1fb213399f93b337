// End to end: the dialog's link statistics over the in-process simulator, whose radio loses
// a share of the deliveries. The dialog (Master mode, COM1) runs the transmit test towards
// module 2, an echo station; the loss that the "Link statistics" window shows must be the
// number of deliveries the simulator dropped (each drop costs exactly one round trip).
//
// With QUORVANE_SCREENSHOT_DIR set, the ticks are paced so that the plot has a few samples,
// and the window is saved there as link-statistics.png.
#if defined(QUORVANE_HAVE_SIM)

#include "app/LinkHooks.h"
#include "platform/mfc/WidgetText.h"
#include "tests/support/TwoStations.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>

#include <thread>

namespace {
using namespace e2etest;

// Module 2 answers: ID 20 (the DA the Master station sends to), no repeaters.
const sim::Settings kEchoModule{20, 10, 0, 0, 3, 'N'};

// Not in the ThreadSanitizer run: the statistics window's plot makes Qt's GUI library
// convert images on Qt's own thread pool, whose hand-overs (futex locks inside Qt, which is
// not built with ThreadSanitizer) are reported as races in Qt's memory. The threads this
// test drives (the simulator's, the port's reader) are checked by the other threaded tests.
class LinkStatsE2e : public TwoStationTest
{
protected:
    // A fifth of the deliveries are lost, either way.
    LinkStatsE2e() { StartSimulator({{kMasterModule, false}, {kEchoModule, true}}, 0.2); }

    static QWidget* StatsWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "linkStatsWindow" && w->isVisible())
                return w;
        return nullptr;
    }
    static QString Shown(QWidget* window, const char* name)
    {
        const auto* label = window->findChild<QLabel*>(name);
        return label != nullptr ? label->text() : QString("(no label %1)").arg(name);
    }
};

TEST_F(LinkStatsE2e, LossShownAgreesWithTheSimulator)
{
    const char* screenshots = std::getenv("QUORVANE_SCREENSHOT_DIR");
    const std::uint64_t kPackets = screenshots != nullptr ? 120 : 40;
    TheLinkMonitor().Reset();
    driver.Run(master.dlg, [&](QWidget* window) {
        master.window = window;
        Connect(master, MODE_MASTER);
        SendMessageA(master.dlg.m_hWnd, WM_SYSCOMMAND, IDM_LINKSTATS, 0);
        QWidget* stats = StatsWindow();
        ASSERT_NE(stats, nullptr);

        const auto figures = [] { return TheLinkMonitor().Figures(LinkClockMs()); };
        // Every packet sent has come back or was dropped by the radio, one way or the other.
        const auto settled = [&] {
            const linkstats::EchoFigures f = figures().echo;
            return f.sent == f.received + simulator->PacketsLost();
        };
        // One packet per tick: the tick arms the test's timer, which is killed before any
        // event could fire it. The test goes on until the last packet came back, so that none
        // is left awaited.
        linkstats::EchoFigures echo;
        do {
            SendMessageA(master.dlg.m_hWnd, WM_TIMER, TIMER_TX_TEST, 0);
            master.dlg.KillTimer(TIMER_TX_TEST);
            ASSERT_TRUE(WaitFor(settled));
            if (screenshots != nullptr)
                std::this_thread::sleep_for(150ms);
            echo = figures().echo;
        } while (echo.sent < kPackets || echo.pending != 0);

        const std::uint64_t dropped = simulator->PacketsLost();
        EXPECT_GT(dropped, 0u);
        EXPECT_EQ(echo.lost, dropped);
        EXPECT_EQ(echo.received, echo.sent - dropped);
        EXPECT_EQ(echo.rtt.count, echo.received);
        // The echoes are also the received stream: positions 0 .. sent - 1, the lost ones
        // missing (those before the first that came back included).
        const linkstats::ReceiverFigures rx = figures().receiver;
        EXPECT_EQ(rx.received, echo.received);
        EXPECT_EQ(rx.lost + rx.firstSeq, dropped);
        EXPECT_EQ(rx.lastSeq + 1, echo.sent);
        EXPECT_EQ(rx.corrupted + rx.duplicates + rx.outOfOrder, 0u);

        // The window shows the same within its next refresh.
        EXPECT_TRUE(WaitFor([&] { return Shown(stats, "echo_lost") == QString::number(dropped); }))
            << Shown(stats, "echo_lost").toStdString();
        EXPECT_EQ(Shown(stats, "echo_sent"), QString::number(echo.sent));
        EXPECT_EQ(Shown(stats, "rx_lost"), QString::number(rx.lost));

        if (screenshots != nullptr) {
            platform::FlushWidgetTexts();
            const QString path = QDir(QString::fromLocal8Bit(screenshots)).filePath("link-statistics.png");
            EXPECT_TRUE(stats->grab().save(path)) << path.toStdString();
        }
        stats->close();
        master.dlg.EndDialog(IDCANCEL);
    });
    master.window = nullptr;
}
} // namespace

#endif // QUORVANE_HAVE_SIM
