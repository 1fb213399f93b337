// The link-statistics engine's speed: test packets identified per second (position found
// and every receiver figure updated), the bare index lookup, and building the index over
// the whole cycle once.
#include "link/LinkMonitor.h"
#include "link/ReceiverStats.h"
#include "link/SequenceIndex.h"
#include "link/TestSequence.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {
// A day and a half of the fastest test, every 50th packet lost, so the window slides and
// finalises losses as in a real run.
std::vector<TestPacketBytes> Stream(std::uint32_t count)
{
    std::vector<TestPacketBytes> packets;
    packets.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k)
        if (k % 50 != 49)
            packets.push_back(MakeTestPacket(TestPayloadAt(k)));
    return packets;
}

void BM_LinkReceiverPacketsIdentified(benchmark::State& state)
{
    const auto packets = Stream(1u << 17);
    SequenceIndex index;
    // The index is built before timing starts; growing it is measured on its own below.
    index.Find(TestPayloadAt((1u << 17) - 1));
    ReceiverStats rx(index);
    std::size_t i = 0;
    double now = 0.0;
    for (auto _ : state) {
        if (i == packets.size()) {
            i = 0;
            rx.Reset();
        }
        benchmark::DoNotOptimize(rx.OnPacket(packets[i++], now += 50.0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LinkReceiverPacketsIdentified);

// Both views at once, as the dialog feeds them: the packet sent, then its echo.
void BM_LinkMonitorSentAndEchoed(benchmark::State& state)
{
    const auto packets = Stream(1u << 16);
    LinkMonitor link;
    std::size_t i = 0;
    for (auto _ : state) {
        const double sentMs = 50.0 * static_cast<double>(i);
        link.OnTestPacketSent(packets[i], sentMs);
        link.OnPacketReceived(packets[i], sentMs + 20.0);
        // A fresh run after each pass, so that positions keep rising as in a real test.
        if (++i == packets.size()) {
            link.Reset();
            i = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LinkMonitorSentAndEchoed);

void BM_LinkIndexFullCycle(benchmark::State& state)
{
    for (auto _ : state) {
        SequenceIndex index;
        benchmark::DoNotOptimize(index.Find(TestPayloadAt(kSequenceCycle - 1)));
        state.counters["index_MB"] = static_cast<double>(index.MemoryBytes()) / (1 << 20);
    }
}
BENCHMARK(BM_LinkIndexFullCycle)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
