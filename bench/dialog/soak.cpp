// quorvane_soak: ten million bytes (by default) of mixed traffic through the whole main
// dialog, offscreen, over a pseudo-terminal, in one mode per run.
//
//   quorvane_soak --mode slave|master|setting|none [--bytes 10000000] [--seed 1]
//
// The dialog is the real one, driven through its controls: "Port Setting" opens COM1 (the
// pseudo-terminal's slave side, through QUORVANE_COM1), then the mode is chosen. A writer
// thread plays the far end on the master side with blocking writes, so the pseudo-terminal
// holds the writer back instead of dropping bytes, and every byte reaches the dialog.
//
// CPU is that of the dialog's process without the writer thread.
// Prints one JSON line: resident memory (VmRSS) before the traffic, after the first 1%,
// at the middle and at the end; the counts that the dialog must show (received counter in
// Slave and Master mode, "EEPROM Data" reports in setting mode, nothing in no mode) and
// what it showed; bytes per second and CPU seconds per second through the whole dialog.
// Exit status 1 when a count differs.
#include "app/QuorvaneDlg.h"
#include "bench/ProcessCpu.h"
#include "bench/dialog/DialogAutomation.h"
#include "bench/dialog/Traffic.h"
#include "platform/core/MessageBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
using benchdialog::Mode;
using Clock = std::chrono::steady_clock;

struct Options
{
    Mode mode = Mode::Slave;
    long long bytes = 10'000'000;
    std::uint32_t seed = 1;
};

struct Result
{
    benchdialog::MemorySample before, start, middle, end;
    long hwmEnd = 0;
    long long sent = 0;
    long long expected = 0;
    long long counted = 0;
    long long packets = 0, replySets = 0, garbageBytes = 0, brokenPackets = 0, replyLines = 0;
    double seconds = 0, cpuSeconds = 0;
    bool opened = false;
    bool settled = false;
};

// Writes the traffic to the pseudo-terminal's master side; blocking writes wait while the
// dialog is behind. Reads back and throws away what the dialog writes ("$?" in setting
// mode), so the dialog's own writes never block.
class FarEnd
{
public:
    FarEnd(int master, Mode mode, std::uint32_t seed, long long total)
        : m_master(master), m_traffic(mode, seed), m_total(total)
    {
    }

    void Start()
    {
        m_thread = std::thread([this] { Run(); });
    }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    void Stop() { m_stop = true; }

    std::atomic<long long> written{0};
    std::atomic<bool> done{false};
    std::atomic<double> cpuSeconds{0}; // of the writer thread, once done
    const benchdialog::Traffic& traffic() const { return m_traffic; }

private:
    void Run()
    {
        std::vector<std::uint8_t> buf;
        long long left = m_total;
        while (left > 0 && !m_stop) {
            buf.clear();
            m_traffic.Generate(buf, 65536);
            size_t off = 0;
            while (off < buf.size() && !m_stop) {
                unsigned char sink[512];
                while (read(m_master, sink, sizeof sink) > 0) {
                }
                const size_t n = std::min<size_t>(4096, buf.size() - off);
                const ssize_t w = write(m_master, buf.data() + off, n);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0 && errno == EAGAIN) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
                if (w <= 0) {
                    std::perror("soak: write to the pseudo-terminal");
                    m_stop = true;
                    break;
                }
                off += static_cast<size_t>(w);
                written += w;
            }
            left -= static_cast<long long>(buf.size());
        }
        // The far end's own CPU is no cost of the dialog's.
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        done = true;
    }

    int m_master;
    benchdialog::Traffic m_traffic;
    long long m_total;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Runs the event loop for at most ms milliseconds or until pred holds, looking every 10 ms.
template <typename Pred> bool RunUntil(Pred pred, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (pred() || Clock::now() > end)
            loop.quit();
    });
    tick.start(10);
    if (!pred())
        loop.exec();
    return pred();
}

bool ParseArgs(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mode" && i + 1 < argc) {
            if (!benchdialog::ParseMode(argv[++i], o.mode))
                return false;
        } else if (arg == "--bytes" && i + 1 < argc) {
            o.bytes = std::atoll(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            o.seed = static_cast<std::uint32_t>(std::atoll(argv[++i]));
        } else {
            return false;
        }
    }
    return o.bytes > 0;
}
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Options options;
    if (!ParseArgs(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s --mode slave|master|setting|none [--bytes N] [--seed N]\n", argv[0]);
        return 2;
    }

    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    setenv("QUORVANE_COM1", name, 1);
    // Written non-blocking so the far end can also read back; it waits itself when full.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    long long reports = 0;
    AfxSetMessageBoxHook([&](std::string_view, std::string_view, UINT) {
        ++reports;
        return IDOK;
    });

    FarEnd farEnd(master, options.mode, options.seed, options.bytes);
    Result r;
    {
        CQuorvaneDlg dlg;
        QTimer::singleShot(0, [&] {
            // Setting mode needs the setting port configuration, 9600 8-N-1.
            const int baud = options.mode == Mode::Setting ? 9600 : 38400;
            r.opened =
                benchdialog::OpenPort(dlg, benchdialog::BaudIndex(baud)) && benchdialog::ChooseMode(dlg, options.mode);
            if (!r.opened) {
                dlg.EndDialog(IDCANCEL);
                return;
            }
            RunUntil([] { return false; }, 200);
            r.before = benchdialog::SampleMemory();
            const long long rx0 = dlg.m_nRxCount;
            const long long reports0 = reports;
            const double cpu0 = bench::ProcessCpuSeconds();
            const auto t0 = Clock::now();
            farEnd.Start();
            RunUntil([&] { return farEnd.written >= options.bytes / 100 || farEnd.done; }, 600000);
            r.start = benchdialog::SampleMemory();
            RunUntil([&] { return farEnd.written >= options.bytes / 2 || farEnd.done; }, 3600000);
            r.middle = benchdialog::SampleMemory();
            RunUntil([&] { return farEnd.done.load(); }, 3600000);

            // The writer has handed everything to the pseudo-terminal; the dialog catches up.
            const auto& t = farEnd.traffic();
            r.expected = options.mode == Mode::Setting ? t.replySets : (options.mode == Mode::None ? 0 : t.packets);
            auto counted = [&] { return options.mode == Mode::Setting ? reports - reports0 : dlg.m_nRxCount - rx0; };
            // Settled: the count is due, or (for no mode, where nothing counts) nothing is
            // left queued in the pseudo-terminal for the dialog.
            auto settled = [&] {
                int queued = 0;
                ioctl(slave, FIONREAD, &queued);
                return options.mode == Mode::None ? queued == 0 : counted() >= r.expected;
            };
            r.settled = RunUntil(settled, 60000);
            r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            r.cpuSeconds = bench::ProcessCpuSeconds() - cpu0 - farEnd.cpuSeconds;
            RunUntil([] { return false; }, 200);
            r.counted = counted();
            r.end = benchdialog::SampleMemory();
            r.hwmEnd = benchdialog::PeakResidentKb();
            r.sent = farEnd.written;
            r.packets = t.packets;
            r.replySets = t.replySets;
            r.garbageBytes = t.garbageBytes;
            r.brokenPackets = t.brokenPackets;
            r.replyLines = t.replyLines;
            dlg.EndDialog(IDOK);
        });
        dlg.DoModal();
        farEnd.Stop();
        farEnd.Join();
    }

    auto pct = [](long from, long to) { return from > 0 ? 100.0 * static_cast<double>(to - from) / from : 0.0; };
    auto memory = [](const benchdialog::MemorySample& m) {
        return "{\"rss_kB\": " + std::to_string(m.rssKb) + ", \"anon_kB\": " + std::to_string(m.anonKb) +
               ", \"file_kB\": " + std::to_string(m.fileKb) + ", \"heap_in_use_kB\": " + std::to_string(m.heapInUseKb) +
               "}";
    };
    std::printf("{\"mode\": \"%s\", \"opened\": %s, \"bytes\": %lld, \"valid_packets\": %lld, \"reply_sets\": %lld, "
                "\"reply_lines\": %lld, \"broken_packets\": %lld, \"garbage_bytes\": %lld, \"expected\": %lld, "
                "\"counted\": %lld, \"memory_before\": %s, \"memory_start\": %s, \"memory_middle\": %s, "
                "\"memory_end\": %s, \"hwm_kB\": %ld, \"rss_growth_start_to_end_pct\": %.2f, "
                "\"rss_growth_middle_to_end_pct\": %.2f, \"seconds\": %.2f, \"bytes_per_s\": %.0f, \"cpu_s\": %.2f, "
                "\"cpu_s_per_s\": %.3f}\n",
                benchdialog::ModeName(options.mode), r.opened ? "true" : "false", r.sent, r.packets, r.replySets,
                r.replyLines, r.brokenPackets, r.garbageBytes, r.expected, r.counted, memory(r.before).c_str(),
                memory(r.start).c_str(), memory(r.middle).c_str(), memory(r.end).c_str(), r.hwmEnd,
                pct(r.start.rssKb, r.end.rssKb), pct(r.middle.rssKb, r.end.rssKb), r.seconds,
                r.seconds > 0 ? r.sent / r.seconds : 0, r.cpuSeconds, r.seconds > 0 ? r.cpuSeconds / r.seconds : 0);
    close(master);
    close(slave);
    return r.opened && r.counted == r.expected ? 0 : 1;
}
