// The serial link's throughput and cost: SLIP stuffing and decoding per byte, the receive
// path from the line to the owner's handler on the user-interface thread, and the CPU that
// an open port costs while idle and at line rate.
#include "bench/ProcessCpu.h"
#include "comm/RS232.h"
#include "comm/SLIP.h"
#include "platform/core/Message.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {
// The fastest line the system drives: 38400 bit/s, 10 bits per byte.
constexpr double kLineRate = 3840.0;

std::vector<BYTE> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<BYTE> bytes(n);
    for (BYTE& b : bytes)
        b = static_cast<BYTE>(byte(rng));
    return bytes;
}

using bench::ProcessCpuSeconds;

// Owner window that counts what it gets and checks that received bytes come in order.
class CountingOwner : public CMessageTarget
{
public:
    CountingOwner() : m_hWnd(AfxRegisterWindow(this)) {}
    ~CountingOwner() override { AfxUnregisterWindow(m_hWnd); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SLIP_FRAME) {
            ++frames;
            return 0;
        }
        if (message != WM_COMM_RXDATA)
            return 0;
        const auto* p = reinterpret_cast<const BYTE*>(lParam);
        for (WPARAM i = 0; i < wParam; ++i)
            inOrder = inOrder && p[i] == static_cast<BYTE>(received++ % 251);
        if (loop && received >= target)
            loop->quit();
        return 0;
    }
    HWND Handle() const { return m_hWnd; }

    std::uint64_t received = 0;
    std::uint64_t target = 0;
    std::uint64_t frames = 0;
    bool inOrder = true;
    QEventLoop* loop = nullptr;

private:
    HWND m_hWnd;
};

// A pseudo-terminal whose slave is COM1, opened by a CSLIP owned by a CountingOwner.
struct OpenLine
{
    OpenLine()
    {
        char name[256] = {};
        ok = openpty(&master, &slave, name, nullptr, nullptr) == 0;
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        setenv("QUORVANE_COM1", name, 1);
        port.SetPortParams(owner.Handle(), 1, 38400, 8, 0, 0);
        ok = ok && port.OpenPort() == 1;
    }
    ~OpenLine()
    {
        port.ClosePort();
        close(master);
        close(slave);
    }

    // The far end sends bytes 0, 1, ... 250, 0, 1, ... (what CountingOwner checks).
    void Send(std::uint64_t count, std::uint64_t& next) const
    {
        std::vector<BYTE> block(4096);
        while (count > 0) {
            const size_t n = static_cast<size_t>(std::min<std::uint64_t>(count, block.size()));
            for (size_t i = 0; i < n; ++i)
                block[i] = static_cast<BYTE>(next++ % 251);
            size_t done = 0;
            while (done < n) {
                const ssize_t w = write(master, block.data() + done, n - done);
                if (w <= 0)
                    return;
                done += static_cast<size_t>(w);
            }
            count -= n;
        }
    }

    int master = -1;
    int slave = -1;
    bool ok = false;
    CountingOwner owner;
    CSLIP port;
};

void BM_SlipEncode(benchmark::State& state)
{
    // A frame of the largest size that always fits: 127 data bytes, some to be escaped.
    std::vector<BYTE> data = RandomBytes(127, 1);
    CSLIP slip;
    for (auto _ : state) {
        slip.BeginTx();
        slip.PutTxByte(CSLIP::END);
        for (BYTE b : data)
            slip.PutStuffed(b);
        slip.PutTxByte(CSLIP::END);
        benchmark::DoNotOptimize(g_txBuf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_SlipEncode);

void BM_SlipDecode(benchmark::State& state)
{
    // 64 frames of 100 random bytes, stuffed, as they arrive on the line; every frame is
    // delivered to a real owner window through SendMessageA.
    std::vector<BYTE> stream;
    for (unsigned f = 0; f < 64; ++f) {
        stream.push_back(CSLIP::END);
        for (BYTE b : RandomBytes(100, f + 2)) {
            if (b == CSLIP::END || b == CSLIP::ESC) {
                stream.push_back(CSLIP::ESC);
                stream.push_back(b == CSLIP::END ? CSLIP::ESC_END : CSLIP::ESC_ESC);
            } else {
                stream.push_back(b);
            }
        }
    }
    stream.push_back(CSLIP::END);
    CountingOwner owner;
    CSLIP slip;
    slip.SetPortParams(owner.Handle(), 1, 38400, 8, 0, 0);
    for (auto _ : state)
        for (BYTE b : stream)
            benchmark::DoNotOptimize(slip.DecodeByte(b));
    if (owner.frames != 64 * static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("frames lost");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_SlipDecode);

// Line (pseudo-terminal master) -> reader thread -> SendMessageA -> owner's handler on the
// user-interface thread, in 1 MiB runs; every byte checked for order and loss.
void BM_ReaderPath(benchmark::State& state)
{
    OpenLine line;
    if (!line.ok) {
        state.SkipWithError("cannot open a pseudo-terminal as COM1");
        return;
    }
    constexpr std::uint64_t kRun = 1 << 20;
    std::uint64_t next = 0;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) {
        QEventLoop loop;
        line.owner.loop = &loop;
        line.owner.target = line.owner.received + kRun;
        std::thread writer([&] { line.Send(kRun, next); });
        loop.exec();
        writer.join();
        line.owner.loop = nullptr;
    }
    const double cpu = ProcessCpuSeconds() - cpu0;
    if (!line.owner.inOrder || line.owner.received != next)
        state.SkipWithError("bytes lost or out of order");
    const auto received = static_cast<double>(line.owner.received);
    state.SetBytesProcessed(static_cast<int64_t>(line.owner.received));
    state.counters["x_line_rate"] = benchmark::Counter(received / kLineRate, benchmark::Counter::kIsRate);
    // Throughput per CPU second of the whole process (writer, reader and UI thread): the
    // figure that does not depend on how busy the machine is with other work.
    state.counters["bytes_per_cpu_s"] = received / cpu;
}
BENCHMARK(BM_ReaderPath)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(8);

// CPU seconds per second of an open port: idle (nothing arrives) and at line rate (3840
// bytes/s arriving in 100 ms bursts), each over 2 s of the event loop running.
void CpuWhileOpen(benchmark::State& state, bool atLineRate)
{
    OpenLine line;
    if (!line.ok) {
        state.SkipWithError("cannot open a pseudo-terminal as COM1");
        return;
    }
    double cpu = 0, wall = 0;
    std::uint64_t next = 0;
    for (auto _ : state) {
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        QEventLoop loop;
        QTimer burst;
        if (atLineRate) {
            QObject::connect(&burst, &QTimer::timeout, [&] { line.Send(384, next); });
            burst.start(100);
        }
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        burst.stop();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += ProcessCpuSeconds() - cpu0;
    }
    state.counters["cpu_s_per_s"] = cpu / wall;
    if (atLineRate)
        state.counters["bytes_received"] = static_cast<double>(line.owner.received);
}

void BM_CpuIdleOpenPort(benchmark::State& state)
{
    CpuWhileOpen(state, false);
}
BENCHMARK(BM_CpuIdleOpenPort)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpuAtLineRate(benchmark::State& state)
{
    CpuWhileOpen(state, true);
}
BENCHMARK(BM_CpuAtLineRate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
