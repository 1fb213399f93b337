// quorvane_network_stall: does the dialog wait for the network? The real main dialog,
// offscreen, with COM1 as the environment names it (QUORVANE_COM1=rfc2217://…, a hostile
// server's or ser2net's; a pseudo-terminal of its own when it names none), played as an
// operator plays it, every click timed from its press to its return:
//
//   quorvane_network_stall [--seconds 5]
//
// 1. Port Setting → OK at 9600 8-N-1: the click, and the time until the window's title is
//    the mode's ("open_ms", "title_ms"; -1 when the port did not open).
// 2. For --seconds, every 250 ms a click: "LED1 On" (a write) and the Master box (no write)
//    by turns; the longest of each kind, and the longest pass of the user-interface
//    thread's event loop meanwhile (from its waking to its next wait: whatever the thread
//    did, a wait included, lies inside one pass): "longest_pass_ms".
// 3. Port Setting → OK again (the port closed and opened): "reopen_ms".
// Peak resident memory (VmHWM) at the end. Message boxes are answered at once and counted.
//
// Prints a JSON line per step as it ends ({"step": "LED1 On", "ms": 0.4}), flushed, so that
// a run frozen in a step shows which, and one line of figures at the end. A run that never
// ends is for the program that starts this one to bound (bench/network_dialog.py kills it
// at its own deadline).
#include "app/QuorvaneDlg.h"
#include "bench/dialog/DialogAutomation.h"
#include "platform/core/MessageBox.h"
#include "res/resource.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

QAbstractButton* Button(int id)
{
    QWidget* window = benchdialog::MainWindow();
    return window ? window->findChild<QAbstractButton*>(QString::number(id), Qt::FindDirectChildrenOnly) : nullptr;
}

// Runs the event loop for ms, doing nothing but what the dialog does by itself.
void Idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Step(const char* name, double ms)
{
    std::printf("{\"step\": \"%s\", \"ms\": %.1f}\n", name, ms);
    std::fflush(stdout);
}

// The duration of one click from its press to its return (the handler runs inside it).
double TimedClick(int id, const char* name)
{
    QAbstractButton* button = Button(id);
    if (!button || !button->isEnabled())
        return -1.0;
    const Clock::time_point t = Clock::now();
    button->click();
    Step(name, MsSince(t));
    return MsSince(t);
}
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    double seconds = 5.0;
    if (argc == 3 && std::string(argv[1]) == "--seconds")
        seconds = std::atof(argv[2]);
    else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--seconds S]\n", argv[0]);
        return 2;
    }
    int master = -1, slave = -1;
    if (const char* com1 = std::getenv("QUORVANE_COM1"); com1 == nullptr || *com1 == '\0')
        if (!benchdialog::OpenCom1PseudoTerminal(master, slave))
            return 1;
    int boxes = 0;
    AfxSetMessageBoxHook([&](std::string_view, std::string_view, UINT) {
        ++boxes;
        return IDOK;
    });

    bool armed = false;
    Clock::time_point woke{};
    double longestPassMs = 0.0;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { woke = Clock::now(); });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        if (armed && woke != Clock::time_point{})
            longestPassMs = std::max(longestPassMs, MsSince(woke));
    });

    const long rssStart = benchdialog::ResidentKb();
    bool opened = false, reopened = false;
    double openMs = -1, titleMs = -1, reopenMs = -1, ledMs = 0, otherMs = 0;
    int ledClicks = 0, otherClicks = 0;
    {
        CQuorvaneDlg dlg;
        QTimer::singleShot(0, [&] {
            QWidget* window = benchdialog::MainWindow();
            const QString before = window->windowTitle();
            Clock::time_point t = Clock::now();
            opened = benchdialog::OpenPort(dlg, benchdialog::BaudIndex(9600));
            openMs = MsSince(t);
            Step("open", openMs);
            // The title of the mode the opening shows (Slave), whenever it comes.
            QEventLoop loop;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] {
                if (window->windowTitle() != before || MsSince(t) > 60000)
                    loop.quit();
            });
            tick.start(1);
            if (opened && window->windowTitle() == before)
                loop.exec();
            titleMs = window->windowTitle() != before ? MsSince(t) : -1.0;
            // From here on every pass counts, this one from now.
            armed = true;
            woke = Clock::now();

            const Clock::time_point end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
            for (int i = 0; Clock::now() < end; ++i) {
                const double ms = i % 2 == 0 ? TimedClick(IDC_LED1_ON, "LED1 On") : TimedClick(IDC_MASTER, "Master");
                if (ms >= 0)
                    (i % 2 == 0 ? ledMs : otherMs) = std::max(i % 2 == 0 ? ledMs : otherMs, ms);
                (i % 2 == 0 ? ledClicks : otherClicks) += ms >= 0 ? 1 : 0;
                Idle(250);
            }
            armed = false;
            t = Clock::now();
            reopened = benchdialog::OpenPort(dlg, benchdialog::BaudIndex(9600));
            reopenMs = MsSince(t);
            Step("reopen", reopenMs);
            Idle(250);
            dlg.EndDialog(IDOK);
        });
        dlg.DoModal();
    }
    std::printf(
        "{\"summary\": true, \"com1\": \"%s\", \"opened\": %s, \"reopened\": %s, \"boxes\": %d, \"open_ms\": %.1f, "
        "\"title_ms\": %.1f, \"led_clicks\": %d, \"led_click_max_ms\": %.1f, \"other_clicks\": %d, "
        "\"other_click_max_ms\": %.1f, \"reopen_ms\": %.1f, \"longest_pass_ms\": %.1f, "
        "\"rss_kB_start\": %ld, \"peak_rss_kB\": %ld}\n",
        std::getenv("QUORVANE_COM1"), opened ? "true" : "false", reopened ? "true" : "false", boxes, openMs, titleMs,
        ledClicks, ledMs, otherClicks, otherMs, reopenMs, longestPassMs, rssStart, benchdialog::PeakResidentKb());
    if (master >= 0) {
        close(master);
        close(slave);
    }
    return 0;
}
