// The receiver's and the echoing sender's figures against hand-made streams, the loss
// interval and the round-trip quantiles.
#include "link/EchoStats.h"
#include "link/LinkMonitor.h"
#include "link/ReceiverStats.h"
#include "link/RttHistogram.h"
#include "link/WilsonInterval.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace linkstats;

namespace {
// A stream event: a position's packet, the same with a damaged byte, or a non-position.
enum class Ev { Packet, FlippedByte, ForeignPayload, Malformed, Led };
// The position defaults to 0 and has no effect for Malformed and Led, whose bytes are fixed.
struct Event
{
    Ev what;
    std::uint32_t position = 0;
};
Event P(std::uint32_t k)
{
    return {Ev::Packet, k};
}
// Both ends are included: Range(0, 9) is ten packets. A from above to gives an empty stream.
std::vector<Event> Range(std::uint32_t from, std::uint32_t to)
{
    std::vector<Event> events;
    for (std::uint32_t k = from; k <= to; ++k)
        events.push_back(P(k));
    return events;
}
// The left stream is taken by value and extended, so chains such as Range + P + Range in the case
// table read in arrival order.
std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<Event> operator+(std::vector<Event> a, const Event& e)
{
    return std::move(a) + std::vector<Event>{e};
}
std::vector<Event> operator+(const Event& e, const std::vector<Event>& b)
{
    return std::vector<Event>{e} + b;
}

// Builds the sound packet of the position first, then damages or replaces it as the event asks.
std::vector<std::uint8_t> Bytes(const Event& e)
{
    const TestPacketBytes packet = MakeTestPacket(TestPayloadAt(e.position));
    std::vector<std::uint8_t> bytes(packet.begin(), packet.end());
    switch (e.what) {
    case Ev::Packet:
        break;
    case Ev::FlippedByte:
        // Byte 9 lies in the payload and the checksum is left alone, so the packet fails its
        // checksum.
        bytes[9] ^= 0x10;
        break;
    case Ev::ForeignPayload:
        // A sound packet (checksum mended) whose payload is at no position.
        bytes[20] ^= 0x10;
        // Cleared before the summing loop, which adds into this same byte; the cast keeps the sum
        // modulo 256. Without the mended sum this would be just another FlippedByte, and the
        // position lookup would not be put to the test.
        bytes[22] = 0;
        for (std::size_t i = 1; i <= 21; ++i)
            bytes[22] = static_cast<std::uint8_t>(bytes[22] + bytes[i]);
        break;
    case Ev::Malformed:
        // A test packet by its type byte 0x20 but far too short, so it counts as corrupted; the
        // LED packet below has another type and is not counted at all.
        bytes = {0x02, 0x20, 0x02, 0xAA, 0xBB, 0x03};
        break;
    case Ev::Led:
        bytes = {0x02, 0x15, 0x02, 0x01, 0x01, 0x03};
        break;
    }
    return bytes;
}

// The cases fill this by position, so the order of the fields matters. The stray count stands last
// with a default so that most rows can leave it out.
struct Expect
{
    std::uint64_t received, lost, corrupted, duplicates, outOfOrder, longestRun, runs, sessions;
    std::uint32_t first, last;
    std::uint64_t stray = 0;
};

TEST(LinkReceiver, FiguresOfHandMadeStreams)
{
    struct Case
    {
        const char* name;
        std::vector<Event> stream;
        Expect expect;
    };
    // Loss is counted between the first and last position of a session. In "drops", 2, 3 and 6 to
    // 8 are missing: 5 lost in 2 runs, the longest 3. Joining at 300000 costs nothing for what
    // came before, while a late packet below the first moves the first down: 3, 4, 1 leaves only 2
    // lost. Received, lost and runs add up over sessions, but first and last are those of the
    // latest session. "link down for a while" spans 1004 positions with 7 received, hence 997
    // lost.
    const std::vector<Case> cases = {
        {"clean", Range(0, 9), {10, 0, 0, 0, 0, 0, 0, 1, 0, 9}},
        {"drops", {P(0), P(1), P(4), P(5), P(9)}, {5, 5, 0, 0, 0, 3, 2, 1, 0, 9}},
        {"joined far into the stream", {P(300000), P(300001), P(300003)}, {3, 1, 0, 0, 0, 1, 1, 1, 300000, 300003}},
        {"duplicates", {P(0), P(1), P(1), P(2), P(2), P(1)}, {3, 0, 0, 3, 0, 0, 0, 1, 0, 2}},
        {"reordered", {P(0), P(2), P(1), P(5), P(3)}, {5, 1, 0, 0, 2, 1, 1, 1, 0, 5}},
        {"late packet below the first", {P(3), P(4), P(1)}, {3, 1, 0, 0, 1, 1, 1, 1, 1, 4}},
        {"damaged byte", {P(0), {Ev::FlippedByte, 1}, P(2)}, {2, 1, 1, 0, 0, 1, 1, 1, 0, 2}},
        {"sound packet of no position", {P(0), {Ev::ForeignPayload, 1}, P(1)}, {2, 0, 1, 0, 0, 0, 0, 1, 0, 1}},
        {"garbage between packets",
         {P(0), {Ev::Led}, {Ev::Malformed}, P(1), {Ev::Led}, P(2)},
         {3, 0, 1, 0, 0, 0, 0, 1, 0, 2}},
        {"gap wider than the window", {P(0), P(1000), P(1001), P(1003)}, {4, 1000, 0, 0, 0, 999, 2, 1, 0, 1003}},
        {"loss that left the window", Range(0, 9) + Range(11, 400), {400, 1, 0, 0, 0, 1, 1, 1, 0, 400}},
        {"sender started twice", Range(0, 5) + Range(0, 2), {9, 0, 0, 0, 0, 0, 0, 2, 0, 2}},
        {"restart after a long run with loss",
         Range(0, 499) + Range(510, 600) + Range(0, 3) + Range(6, 9),
         {599, 12, 0, 0, 0, 10, 2, 2, 0, 9}},
        {"restart whose position 0 was lost", Range(0, 700) + Range(1, 4), {705, 0, 0, 0, 0, 0, 0, 2, 1, 4}},
        {"restart with a loss among the first", Range(0, 700) + P(0) + Range(2, 4), {705, 1, 0, 0, 0, 1, 1, 2, 0, 4}},
        // One packet that fits no session changes nothing but its own figure.
        {"late duplicate of position 0", Range(0, 5) + P(0) + Range(6, 7), {8, 0, 0, 1, 0, 0, 0, 1, 0, 7}},
        {"late duplicate of position 0 at the end", Range(0, 5) + P(0), {6, 0, 0, 1, 0, 0, 0, 1, 0, 5}},
        {"stray far ahead", Range(0, 3) + P(2000000) + Range(4, 6), {7, 0, 0, 0, 0, 0, 0, 1, 0, 6, 1}},
        {"stray far behind", Range(3000, 3003) + P(5) + Range(3004, 3005), {6, 0, 0, 0, 0, 0, 0, 1, 3000, 3005, 1}},
        {"two strays that do not agree",
         Range(0, 3) + P(900000) + P(5000) + Range(4, 5),
         {6, 0, 0, 0, 0, 0, 0, 1, 0, 5, 2}},
        {"stray before the first packet", P(3000000) + Range(0, 3), {4, 0, 0, 0, 0, 0, 0, 1, 0, 3, 1}},
        // Three that agree far ahead: the link was down, the session goes on.
        {"link down for a while", Range(0, 3) + P(1000) + P(1001) + P(1003), {7, 997, 0, 0, 0, 996, 2, 1, 0, 1003}},
    };
    for (const Case& c : cases) {
        // A fresh receiver for each case, since sessions and counts carry over between packets.
        // The arrival time is 0.0 throughout because only counts are checked here.
        ReceiverStats rx;
        for (const Event& e : c.stream)
            rx.OnPacket(Bytes(e), 0.0);
        const ReceiverFigures f = rx.Figures();
        const Expect got{f.received,       f.lost,     f.corrupted, f.duplicates, f.outOfOrder,
                         f.longestLostRun, f.lostRuns, f.sessions,  f.firstSeq,   f.lastSeq};
        // std::tie binds to lvalues, which is why the figures are first copied into the named
        // object got. The order inside both ties has to match.
        EXPECT_EQ(
            std::tie(got.received, got.lost, got.corrupted, got.duplicates, got.outOfOrder),
            std::tie(c.expect.received, c.expect.lost, c.expect.corrupted, c.expect.duplicates, c.expect.outOfOrder))
            << c.name;
        EXPECT_EQ(std::tie(got.longestRun, got.runs, got.sessions, got.first, got.last),
                  std::tie(c.expect.longestRun, c.expect.runs, c.expect.sessions, c.expect.first, c.expect.last))
            << c.name;
        EXPECT_EQ(f.stray, c.expect.stray) << c.name;
        // An arrival lands in exactly one of the four counts. In "garbage between packets" that is
        // 3 received + 1 corrupted = 4 arrivals from 6 events, as the two LED packets do not
        // count.
        EXPECT_EQ(f.received + f.corrupted + f.duplicates + f.stray, f.arrivals) << c.name;
        // Duplicates, strays and corrupted packets stay out of the denominator. It is never 0
        // here, because each stream has at least one received packet.
        EXPECT_DOUBLE_EQ(f.loss.pct, 100.0 * static_cast<double>(f.lost) / static_cast<double>(f.lost + f.received))
            << c.name;
    }
}

TEST(LinkReceiver, ArrivalsPerMinuteAndReset)
{
    ReceiverStats rx;
    for (std::uint32_t k = 0; k < 4; ++k)
        rx.OnPacket(Bytes(P(k)), 1000.0 + 1500.0 * k);
    // Arrivals at 1000, 2500, 4000 and 5500 ms: the rate comes from the 3 intervals in 4.5 s, 3 /
    // 4.5 * 60 = 40, not from the 4 packets.
    EXPECT_DOUBLE_EQ(rx.Figures().arrivalsPerMinute, 40.0);
    rx.Reset();
    const ReceiverFigures f = rx.Figures();
    EXPECT_EQ(f.received + f.arrivals + f.sessions, 0u);
    // With nothing received the loss is unknown, so the interval spans everything up to 100 %.
    EXPECT_EQ(f.loss.high, 100.0);
}

TEST(LinkWilson, KnownIntervals)
{
    struct Case
    {
        std::uint64_t lost, total;
        double low, high;
    };
    // The 95 % Wilson interval uses z² = 3.8415. For 0 of 10 the upper end is z² / (10 + z²) =
    // 27.753 %, and 10 of 10 mirrors it with 72.247 % as the lower end. With a total of 0 there is
    // nothing to divide by, and the answer is the full range.
    const Case cases[] = {
        {0, 10, 0.0, 27.753},    {5, 10, 23.659, 76.341},  {1, 100, 0.177, 5.449},
        {10, 10, 72.247, 100.0}, {50, 1000, 3.813, 6.531}, {0, 0, 0.0, 100.0},
    };
    for (const Case& c : cases) {
        const LossEstimate e = EstimateLoss(c.lost, c.total);
        EXPECT_NEAR(e.low, c.low, 0.002) << c.lost << "/" << c.total;
        EXPECT_NEAR(e.high, c.high, 0.002) << c.lost << "/" << c.total;
    }
}

TEST(LinkRtt, QuantilesWithinOnePercent)
{
    RttHistogram h;
    EXPECT_EQ(h.Quantile(0.5), 0.0);
    // Added in falling order, so quantiles that relied on sorted input would come out wrong.
    for (int ms = 1000; ms >= 1; --ms)
        h.Add(ms);
    h.Add(-3.0); // a clock step backwards counts as 0, never as garbage
    EXPECT_EQ(h.Count(), 1001u);
    EXPECT_EQ(h.Min(), 0.0);
    EXPECT_EQ(h.Max(), 1000.0);
    // The tolerances are one percent of the expected value, 5 at 500 and 9.5 at 950; Min and Max
    // above are compared exactly.
    EXPECT_NEAR(h.Quantile(0.5), 500.0, 5.0);
    EXPECT_NEAR(h.Quantile(0.95), 950.0, 9.5);
    EXPECT_NEAR(h.Quantile(1.0), 1000.0, 10.0);
}

TEST(LinkEcho, MatchesEchoesByContentAndCountsTheLost)
{
    // 5000 ms is how long an echo may be awaited. Packet 9, sent at 9000 ms, is still pending at
    // 9500 ms and overdue at 20000 ms.
    EchoStats echo(5000.0);
    // Ten packets a second apart; every one but 3 and the last comes back (k + 1) * 10 ms
    // later, 5 comes back twice and something never sent arrives once.
    for (std::uint32_t k = 0; k < 10; ++k) {
        const double t = 1000.0 * k;
        ASSERT_TRUE(echo.OnSent(MakeTestPacket(TestPayloadAt(k)), t));
        if (k != 3 && k != 9) {
            EXPECT_EQ(echo.OnReceived(MakeTestPacket(TestPayloadAt(k)), t + 10.0 * (k + 1)), EchoStats::Echo::Matched);
        }
    }
    EXPECT_EQ(echo.OnReceived(MakeTestPacket(TestPayloadAt(5)), 9500.0), EchoStats::Echo::Duplicate);
    EXPECT_EQ(echo.OnReceived(MakeTestPacket(TestPayloadAt(50)), 9500.0), EchoStats::Echo::Unmatched);

    // At 9.5 s the echo of 9 is still awaited; 3 is lost, since later packets came back.
    EchoFigures f = echo.Figures(9500.0);
    EXPECT_EQ(f.sent, 10u);
    EXPECT_EQ(f.received, 8u);
    EXPECT_EQ(f.lost, 1u);
    EXPECT_EQ(f.pending, 1u);
    EXPECT_EQ(f.duplicates, 1u);
    EXPECT_EQ(f.unmatched, 1u);
    // Only decided packets count: 1 lost of 8 received + 1 lost. The pending one is left out, or
    // the loss would dip with each packet just sent.
    EXPECT_DOUBLE_EQ(f.loss.pct, 100.0 / 9.0);
    EXPECT_EQ(f.rtt.count, 8u);
    EXPECT_EQ(f.rtt.min, 10.0);
    EXPECT_EQ(f.rtt.max, 90.0);
    // The round trips are 10, 20, 30, 50, 60, 70, 80 and 90 ms. With an even count the median is
    // the lower of the two middle values, 50, not their mean of 55.
    EXPECT_NEAR(f.rtt.median, 50.0, 0.5);

    // Later 9 is overdue too; then 3's echo comes after all and counts as received.
    f = echo.Figures(20000.0);
    EXPECT_EQ(f.lost, 2u);
    EXPECT_EQ(f.pending, 0u);
    // A packet counted as lost can still be matched, so the lost count may fall from one call to
    // the next, here from 2 to 1.
    EXPECT_EQ(echo.OnReceived(MakeTestPacket(TestPayloadAt(3)), 20000.0), EchoStats::Echo::Matched);
    f = echo.Figures(20000.0);
    EXPECT_EQ(f.received, 9u);
    EXPECT_EQ(f.lost, 1u);
}

TEST(LinkEcho, PacketsPushedOutOfTheRingAreLost)
{
    EchoStats echo;
    // Ten more than the ring holds, so positions 0 to 9 are pushed out and count as lost at once,
    // though only 1 ms has passed; the rest are still pending.
    const std::uint32_t sent = EchoStats::kOutstanding + 10;
    for (std::uint32_t k = 0; k < sent; ++k)
        echo.OnSent(MakeTestPacket(TestPayloadAt(k)), 0.0);
    // The first packet left the ring: its echo no longer matches.
    EXPECT_EQ(echo.OnReceived(MakeTestPacket(TestPayloadAt(0)), 1.0), EchoStats::Echo::Unmatched);
    const EchoFigures f = echo.Figures(1.0);
    EXPECT_EQ(f.lost, 10u);
    EXPECT_EQ(f.pending, EchoStats::kOutstanding);
    // A packet that is not a test packet is refused and must not take a place among the sent ones.
    EXPECT_FALSE(echo.OnSent(std::vector<std::uint8_t>{0x02, 0x15, 0x02, 0x01, 0x01, 0x03}, 2.0));
}

TEST(LinkMonitorHistory, StaysBoundedAndEndsAtTheFigures)
{
    LinkMonitor link;
    // A day of one packet a second, every tenth one lost, each echoed 40 ms later.
    const std::uint32_t packets = 86400;
    for (std::uint32_t k = 0; k < packets; ++k) {
        const auto packet = MakeTestPacket(TestPayloadAt(k));
        const double t = 1000.0 * k;
        link.OnTestPacketSent(packet, t);
        // Losses fall on 5, 15 and so on up to 86395. The first and last packets, 0 and 86399,
        // both arrive, so the receiver sees all 8640 losses as gaps and agrees with the sender's
        // count.
        if (k % 10 != 5)
            link.OnPacketReceived(packet, t + 40.0);
    }
    // Long enough after the last packet for a sample whatever the period has grown to.
    const double end = 1000.0 * packets + 1e7;
    link.Tick(end);
    const auto& history = link.History();
    ASSERT_LE(history.size(), LinkMonitor::kMaxSamples);
    // The lower bound fails a history that stays within its limit by dropping nearly everything.
    ASSERT_GE(history.size(), LinkMonitor::kMaxSamples / 2);
    const LinkFigures f = link.Figures(end);
    // Holds because the last sample and the figures are both taken at end, with no packet in
    // between.
    EXPECT_EQ(history.back().rxLost, f.receiver.lost);
    EXPECT_EQ(history.back().echoLost, f.echo.lost);
    EXPECT_EQ(f.echo.lost, packets / 10);
    EXPECT_EQ(f.receiver.lost, packets / 10);
    // A sample from the middle of the day must still carry the plain mean; the tight tolerance
    // leaves no room for the rounding of a histogram.
    EXPECT_NEAR(history[history.size() / 2].rttMeanMs, 40.0, 1e-9);
    link.Reset();
    EXPECT_TRUE(link.History().empty());
}
} // namespace
