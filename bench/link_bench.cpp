// The link-statistics engine's speed: a payload's position found (typical, the longest
// search that finds one, and payloads of no position, which always search to the end), and
// test packets identified with every receiver figure updated.
#include "link/LinkMonitor.h"
#include "link/ReceiverStats.h"
#include "link/TestPosition.h"
#include "link/TestSequence.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace linkstats;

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

// Payloads of random positions across the whole cycle.
std::vector<TestPayload> RandomPositions(std::size_t count)
{
    std::mt19937 random(1);
    std::vector<TestPayload> payloads;
    for (std::size_t i = 0; i < count; ++i)
        payloads.push_back(TestPayloadAt(random() % kSequenceCycle));
    return payloads;
}

void Identify(benchmark::State& state, const std::vector<TestPayload>& payloads, bool found)
{
    std::size_t i = 0;
    for (auto _ : state) {
        const auto position = PositionOf(payloads[i]);
        if (position.has_value() != found)
            state.SkipWithError("a payload was not identified as expected");
        benchmark::DoNotOptimize(position);
        i = i + 1 == payloads.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LinkPositionTypical(benchmark::State& state)
{
    Identify(state, RandomPositions(4096), true);
}
BENCHMARK(BM_LinkPositionTypical)->Unit(benchmark::kMicrosecond);

// The search walks the bands of the second draw's low 24 bits upwards (link/TestPosition.cpp),
// so the position whose second draw lies in the highest band is found last. A sample of
// 2^16 positions holds one in the last band or close to it.
void BM_LinkPositionWorstFound(benchmark::State& state)
{
    std::uint32_t worst = 0, highestBand = 0;
    for (std::uint32_t k = 0; k < (1u << 16); ++k) {
        const std::uint32_t first = GeneratorStateAfter(std::uint64_t{k} * kDrawsPerTick + 1) & 0xFFFFFFu;
        // The plain sum that the search walks: base + multiplier * low, in bands of 2^24.
        const std::uint64_t base = ((first & 0xFF0000u) * 214013u + 2531011u) & 0xFFFFFFu;
        const auto band = static_cast<std::uint32_t>((base + std::uint64_t{214013} * (first & 0xFFFFu)) >> 24);
        if (band >= highestBand) {
            highestBand = band;
            worst = k;
        }
    }
    state.counters["band"] = highestBand;
    Identify(state, {TestPayloadAt(worst)}, true);
}
BENCHMARK(BM_LinkPositionWorstFound)->Unit(benchmark::kMicrosecond);

// No position: every candidate is tried. Random bytes, and real payloads with one byte
// changed (they pass the first bytes' checks more often).
void BM_LinkPositionNotFound(benchmark::State& state)
{
    std::mt19937 random(2);
    std::vector<TestPayload> payloads = RandomPositions(4096);
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        if (i % 2 == 0)
            for (auto& b : payloads[i])
                b = static_cast<std::uint8_t>(random());
        else
            payloads[i][2 + i % 17] ^= 0x40;
    }
    Identify(state, payloads, false);
}
BENCHMARK(BM_LinkPositionNotFound)->Unit(benchmark::kMicrosecond);

void BM_LinkReceiverPacketsIdentified(benchmark::State& state)
{
    const auto packets = Stream(1u << 14);
    ReceiverStats rx;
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
BENCHMARK(BM_LinkReceiverPacketsIdentified)->Unit(benchmark::kMicrosecond);

// Both views at once, as the dialog feeds them: the packet sent, then its echo.
void BM_LinkMonitorSentAndEchoed(benchmark::State& state)
{
    const auto packets = Stream(1u << 14);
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
BENCHMARK(BM_LinkMonitorSentAndEchoed)->Unit(benchmark::kMicrosecond);
} // namespace
