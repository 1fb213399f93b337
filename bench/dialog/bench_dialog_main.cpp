// quorvane_bench_dialog: the real program, run without a person, for measurements.
//
// It starts like app/main.cpp (Qt's application, then CQuorvaneApp, whose InitInstance
// runs the main dialog modally) and then plays the operator through the controls: "Port
// Setting", COM1 at the chosen baud rate, 8-N-1, OK, then the mode. COM1 is the device
// named by QUORVANE_COM1, as for the program itself.
//
//   QUORVANE_COM1=/dev/pts/7 quorvane_bench_dialog [--mode master|slave|setting|none]
//                                                  [--baud 38400]
//
// Lines on standard output (times are CLOCK_MONOTONIC seconds, the clock of Python's
// time.monotonic(), so a harness can subtract its own start time):
//   shown <t>      the main window was first exposed
//   open <t>       the port is open and the mode chosen ("failed" instead of <t> if not)
//   {json}         after SIGTERM or SIGINT: the counters, the mode, CPU and memory
// The dialog ends on SIGTERM/SIGINT as if the operator had closed it.
#include "app/Quorvane.h"
#include "app/QuorvaneDlg.h"
#include "bench/ProcessCpu.h"
#include "bench/dialog/DialogAutomation.h"
#include "platform/mfc/DisplayOptions.h"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {
int g_quitPipe[2] = {-1, -1};

void OnQuitSignal(int)
{
    const char byte = 'q';
    [[maybe_unused]] ssize_t n = write(g_quitPipe[1], &byte, 1);
}

double Monotonic()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Reports the first expose of a window of the program, then removes itself.
class FirstExpose : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) {
                std::printf("shown %.6f\n", Monotonic());
                std::fflush(stdout);
                qApp->removeEventFilter(this);
            }
        }
        return false;
    }
};

int Usage(const char* argv0)
{
    std::fprintf(stderr, "usage: %s [--mode master|slave|setting|none] [--baud 1200..38400]\n", argv0);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    platform::SetDisplayOptions(); // as the program does
    QApplication qtApp(argc, argv);

    benchdialog::Mode mode = benchdialog::Mode::Master;
    int baud = 38400;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mode" && i + 1 < argc) {
            if (!benchdialog::ParseMode(argv[++i], mode))
                return Usage(argv[0]);
        } else if (arg == "--baud" && i + 1 < argc) {
            baud = std::atoi(argv[++i]);
        } else {
            return Usage(argv[0]);
        }
    }
    const int baudIndex = benchdialog::BaudIndex(baud);
    if (baudIndex < 0)
        return Usage(argv[0]);

    FirstExpose firstExpose;
    qtApp.installEventFilter(&firstExpose);

    if (pipe2(g_quitPipe, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        return 1;
    }
    CQuorvaneApp theApp;
    int rxCount = 0, txCount = 0, finalMode = 0;
    // A quit signal ends the dialog as the operator's close box would; the counters are
    // read first, while the dialog still lives.
    QSocketNotifier quit(g_quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, [&] {
        char byte;
        [[maybe_unused]] ssize_t n = read(g_quitPipe[0], &byte, 1);
        if (auto* dlg = dynamic_cast<CQuorvaneDlg*>(theApp.m_pMainWnd)) {
            rxCount = dlg->m_nRxCount;
            txCount = dlg->m_nTxCount;
            finalMode = dlg->m_nMode;
            dlg->EndDialog(IDCANCEL);
        }
    });
    std::signal(SIGTERM, OnQuitSignal);
    std::signal(SIGINT, OnQuitSignal);

    // Runs inside the main dialog's modal loop, once the dialog is up.
    QTimer::singleShot(0, [&] {
        auto* dlg = dynamic_cast<CQuorvaneDlg*>(theApp.m_pMainWnd);
        const bool ok = dlg && benchdialog::OpenPort(*dlg, baudIndex) && benchdialog::ChooseMode(*dlg, mode);
        if (ok)
            std::printf("open %.6f\n", Monotonic());
        else
            std::printf("open failed\n");
        std::fflush(stdout);
    });

    theApp.InitInstance();

    std::printf("{\"rx_count\": %d, \"tx_count\": %d, \"mode\": %d, \"cpu_s\": %.3f, \"rss_kB\": %ld, "
                "\"hwm_kB\": %ld}\n",
                rxCount, txCount, finalMode, bench::ProcessCpuSeconds(), benchdialog::ResidentKb(),
                benchdialog::PeakResidentKb());
    std::fflush(stdout);
    return 0;
}
