// quorvane_link_stall: does a test packet from another stream stall the dialog? The real
// main dialog, offscreen, in Slave mode over a pseudo-terminal at 38400 bit/s, is fed the
// transmit test's own stream (positions 0, 1, 2, ...) with foreign test packets between
// them: packets with a valid checksum whose 19 bytes are at no position (the search's worst
// case) and packets of positions far from the stream (found, counted as stray).
//
//   quorvane_link_stall [--seconds 10] [--rate 3840] [--foreign-every 2]
//
// First one packet of the stream, then a single foreign packet, with resident memory
// (VmRSS) read before and after that foreign packet. Then the paced feed: every 10 ms the
// far end writes the bytes due at --rate bytes per second (3840: the line rate), and every
// --foreign-every-th packet is foreign. Meanwhile each pass of the user-interface thread's
// event loop is timed from its waking to its next wait (QAbstractEventDispatcher's awake
// and aboutToBlock): a delivery of received bytes, with the link statistics it feeds, runs
// inside one such pass, so the longest pass bounds the longest delivery.
//
// Prints one JSON line; exit status 1 when the dialog did not count every packet.
#include "app/LinkHooks.h"
#include "app/QuorvaneDlg.h"
#include "bench/dialog/DialogAutomation.h"
#include "link/TestSequence.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace linkstats;

namespace {
using Clock = std::chrono::steady_clock;

struct Options
{
    double seconds = 10.0;
    double rate = 3840.0;
    int foreignEvery = 2;
};

bool ParseArgs(int argc, char** argv, Options& o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--seconds")
            o.seconds = std::atof(argv[i + 1]);
        else if (arg == "--rate")
            o.rate = std::atof(argv[i + 1]);
        else if (arg == "--foreign-every")
            o.foreignEvery = std::atoi(argv[i + 1]);
        else
            return false;
    }
    return argc % 2 == 1 && o.seconds > 0 && o.rate > 0 && o.foreignEvery > 0;
}

// The packets of the feed: the stream's own from position `next` on, and every n-th a
// foreign one, alternately of no position and of a position far from the stream.
class Feed
{
public:
    explicit Feed(int foreignEvery) : m_every(foreignEvery) {}

    TestPacketBytes Next()
    {
        ++m_count;
        if (m_count % static_cast<unsigned>(m_every) != 0)
            return MakeTestPacket(TestPayloadAt(m_next++));
        ++foreign;
        return Foreign();
    }

    TestPacketBytes Foreign()
    {
        if (m_flip = !m_flip; m_flip) {
            TestPayload payload{};
            for (auto& b : payload)
                b = static_cast<std::uint8_t>(m_random());
            return MakeTestPacket(payload);
        }
        return MakeTestPacket(TestPayloadAt(2000000 + m_random() % 1000000));
    }

    unsigned foreign = 0;

private:
    int m_every;
    unsigned m_count = 0;
    std::uint32_t m_next = 1; // position 0 goes first, alone
    bool m_flip = false;
    std::mt19937 m_random{19};
};

void WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size != 0) {
        const ssize_t w = write(fd, data, size);
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if (w <= 0)
            return;
        data += w;
        size -= static_cast<std::size_t>(w);
    }
}

template <typename Pred> bool RunUntil(Pred pred, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (pred() || Clock::now() > end)
            loop.quit();
    });
    tick.start(5);
    if (!pred())
        loop.exec();
    return pred();
}

// The longest pass of the event loop while armed.
struct PassTimer
{
    bool armed = false;
    Clock::time_point woke{};
    double longestMs = 0.0;
    long passes = 0, over16ms = 0;
};
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Options options;
    if (!ParseArgs(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--seconds S] [--rate BYTES_PER_S] [--foreign-every N]\n", argv[0]);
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
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    PassTimer passes;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { passes.woke = Clock::now(); });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        if (!passes.armed || passes.woke == Clock::time_point{})
            return;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - passes.woke).count();
        passes.longestMs = std::max(passes.longestMs, ms);
        ++passes.passes;
        passes.over16ms += ms >= 16.0 ? 1 : 0;
    });

    Feed feed(options.foreignEvery);
    bool opened = false;
    long rssBefore = 0, rssAfter = 0, rssEnd = 0;
    long long packets = 0, counted = 0;
    double firstForeignMs = 0.0, seconds = 0.0;
    LinkFigures figures;
    {
        CQuorvaneDlg dlg;
        QTimer::singleShot(0, [&] {
            opened = benchdialog::OpenPort(dlg, benchdialog::BaudIndex(38400)) &&
                     benchdialog::ChooseMode(dlg, benchdialog::Mode::Slave);
            if (!opened) {
                dlg.EndDialog(IDCANCEL);
                return;
            }
            TheLinkMonitor().Reset();
            const long long rx0 = dlg.m_nRxCount;
            auto send = [&](const TestPacketBytes& packet) {
                WriteAll(master, packet.data(), packet.size());
                ++packets;
            };
            // The stream's first packet, then, settled, one foreign packet alone.
            send(MakeTestPacket(TestPayloadAt(0)));
            RunUntil([&] { return dlg.m_nRxCount - rx0 == packets; }, 5000);
            RunUntil([] { return false; }, 300);
            rssBefore = benchdialog::ResidentKb();
            passes.armed = true;
            send(feed.Foreign());
            RunUntil([&] { return dlg.m_nRxCount - rx0 == packets; }, 60000);
            firstForeignMs = passes.longestMs;
            RunUntil([] { return false; }, 300);
            rssAfter = benchdialog::ResidentKb();

            // The paced feed, written from a thread of its own.
            std::atomic<bool> done{false};
            std::atomic<long long> written{0};
            std::vector<std::uint8_t> bytes;
            const auto total = static_cast<std::size_t>(options.rate * options.seconds);
            while (bytes.size() < total) {
                const TestPacketBytes packet = feed.Next();
                bytes.insert(bytes.end(), packet.begin(), packet.end());
                ++packets;
            }
            const auto t0 = Clock::now();
            std::thread writer([&] {
                std::size_t off = 0;
                for (int tick = 1; off < bytes.size(); ++tick) {
                    std::this_thread::sleep_until(t0 + std::chrono::milliseconds(10 * tick));
                    const auto due = std::min(bytes.size(), static_cast<std::size_t>(options.rate * tick / 100.0));
                    if (due > off) {
                        WriteAll(master, bytes.data() + off, due - off);
                        off = due;
                        written = static_cast<long long>(off);
                    }
                }
                done = true;
            });
            RunUntil([&] { return done.load() && dlg.m_nRxCount - rx0 == packets; },
                     static_cast<int>(options.seconds * 1000) + 60000);
            writer.join();
            seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            passes.armed = false;
            counted = dlg.m_nRxCount - rx0;
            figures = TheLinkMonitor().Figures(LinkClockMs());
            rssEnd = benchdialog::ResidentKb();
            dlg.EndDialog(IDOK);
        });
        dlg.DoModal();
    }
    const ReceiverFigures& r = figures.receiver;
    std::printf(
        "{\"opened\": %s, \"rate_B_per_s\": %.0f, \"seconds\": %.2f, \"packets\": %lld, \"foreign\": %u, "
        "\"counted\": %lld, \"rx_received\": %llu, \"rx_lost\": %llu, \"rx_corrupted\": %llu, "
        "\"rx_stray\": %llu, \"rx_sessions\": %llu, \"first_foreign_longest_pass_ms\": %.3f, "
        "\"longest_pass_ms\": %.3f, \"passes\": %ld, \"passes_over_16ms\": %ld, \"rss_kB_before_foreign\": %ld, "
        "\"rss_kB_after_foreign\": %ld, \"rss_kB_end\": %ld}\n",
        opened ? "true" : "false", options.rate, seconds, packets, feed.foreign + 1, counted,
        static_cast<unsigned long long>(r.received), static_cast<unsigned long long>(r.lost),
        static_cast<unsigned long long>(r.corrupted), static_cast<unsigned long long>(r.stray),
        static_cast<unsigned long long>(r.sessions), firstForeignMs, passes.longestMs, passes.passes, passes.over16ms,
        rssBefore, rssAfter, rssEnd);
    close(master);
    close(slave);
    return opened && counted == packets ? 0 : 1;
}
