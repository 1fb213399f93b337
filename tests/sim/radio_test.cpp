// The simulated radio: who hears a packet, when, and how many are lost. Time is stepped by
// hand through the timer queue's clock.
#if defined(QUORVANE_HAVE_SIM)

#include "sim/Radio.h"
#include "tests/support/sim_support.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace sim;
using namespace std::chrono_literals;
using simtest::Bytes;

namespace {

// Notes each packet it receives in the shared log as "receiver<sender:hex", so one vector shows
// both who heard what and in which order. The log is not owned and must outlive the station.
struct FakeStation : RadioStation
{
    FakeStation(std::uint8_t id, std::vector<std::string>* log) : id(id), log(log) {}
    std::uint8_t RadioId() const override { return id; }
    void Receive(const Transmission& t) override
    {
        log->push_back(std::to_string(id) + "<" + std::to_string(t.senderId) + ":" + simtest::hex(t.packet));
    }
    std::uint8_t id;
    std::vector<std::string>* log;
};

class SimRadio : public ::testing::Test
{
protected:
    TimerQueue::TimePoint now{};
    // The queue reads now through this lambda whenever it needs the time, so no test here waits on
    // a real clock.
    TimerQueue timers{[this] { return now; }};
    std::vector<std::string> log;

    // Moves the clock first and then makes one pass over the due tasks. A task that another one
    // schedules during that pass waits for the next call.
    void advance(TimerQueue::Duration d)
    {
        now += d;
        timers.RunDue();
    }
};

const Bytes kLed = MakePacket(kPktLed, Bytes{2, 1});

} // namespace

// Each set bit among the lower seven adds one perHopDelay: 0x41 has two, so 20 + 2 * 50 = 120 ms,
// and 0x7F has seven, so 370 ms.
TEST(SimRadioDelay, GrowsWithTheRepeaterBitsOnly)
{
    RadioConfig c;
    c.baseDelay = 20ms;
    c.perHopDelay = 50ms;
    EXPECT_EQ(DeliveryDelay(0x00, c), 20ms);
    EXPECT_EQ(DeliveryDelay(0x80, c), 20ms); // D/U is no hop
    EXPECT_EQ(DeliveryDelay(0x01, c), 70ms);
    EXPECT_EQ(DeliveryDelay(0x41, c), 120ms);
    EXPECT_EQ(DeliveryDelay(0x7F, c), 370ms);
    EXPECT_EQ(DeliveryDelay(0xFF, c), 370ms);
}

TEST_F(SimRadio, DeliversByDestinationAfterTheDelayNeverToTheSender)
{
    RadioConfig c;
    c.baseDelay = 10ms;
    Radio radio(c, timers);
    // b and b2 share ID 20 on purpose: a packet for 20 must reach both, which is why Transmit
    // returns 2.
    FakeStation a(10, &log), b(20, &log), b2(20, &log), d(30, &log);
    for (FakeStation* s : {&a, &b, &b2, &d}) {
        radio.Attach(*s);
    }
    EXPECT_EQ(radio.Transmit(a, Transmission{0, 20, 10, kLed}), 2u);
    // One millisecond short of baseDelay, so nothing may have arrived yet.
    advance(9ms);
    EXPECT_TRUE(log.empty());
    advance(1ms);
    EXPECT_EQ(log, (std::vector<std::string>{"20<10:02 15 02 02 01 03", "20<10:02 15 02 02 01 03"}));

    log.clear();
    // The sender is left out as a station, not by its ID: b's broadcast reaches a, d and also b2,
    // which has the same ID.
    EXPECT_EQ(radio.Transmit(b, Transmission{0, kBroadcast, 20, kLed}), 3u);
    EXPECT_EQ(radio.Transmit(a, Transmission{0, 10, 10, kLed}), 0u); // to itself: nobody
    EXPECT_EQ(radio.Transmit(a, Transmission{0, 99, 10, kLed}), 0u); // to nobody
    advance(10ms);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "20<20:02 15 02 02 01 03"), 1); // b2, not b itself
}

TEST_F(SimRadio, MoreRepeatersArriveLater)
{
    RadioConfig c;
    c.baseDelay = 1ms;
    c.perHopDelay = 10ms;
    Radio radio(c, timers);
    FakeStation a(10, &log), b(20, &log);
    radio.Attach(a);
    radio.Attach(b);
    // Sent in the order A, B, C with two, one and no hops, these fall due after 21, 11 and 1 ms,
    // so they arrive in reverse.
    radio.Transmit(a, Transmission{0x03, 20, 10, MakePacket(kPktTest, Bytes{0xA})});
    radio.Transmit(a, Transmission{0x01, 20, 10, MakePacket(kPktTest, Bytes{0xB})});
    radio.Transmit(a, Transmission{0x80, 20, 10, MakePacket(kPktTest, Bytes{0xC})});
    advance(100ms);
    EXPECT_EQ(log, (std::vector<std::string>{"20<10:02 20 01 0C 03", "20<10:02 20 01 0B 03", "20<10:02 20 01 0A 03"}));
}

TEST_F(SimRadio, LossRateOneDropsEverything)
{
    RadioConfig c;
    c.lossRate = 1.0;
    Radio radio(c, timers);
    FakeStation a(10, &log), b(20, &log), d(30, &log);
    for (FakeStation* s : {&a, &b, &d}) {
        radio.Attach(*s);
    }
    // Loss is counted per receiver, not per packet: 20 broadcasts with two other stations each
    // give 40. A lost delivery never enters the timer queue, which therefore stays empty.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(radio.Transmit(a, Transmission{0, kBroadcast, 10, kLed}), 0u);
    }
    advance(1s);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(radio.Lost(), 40u);
    EXPECT_EQ(timers.Size(), 0u);
}

TEST_F(SimRadio, LossFollowsTheSeed)
{
    // Each call builds a fresh Radio, so the loss sequence starts again from the seed. Time does
    // not advance here; the count Transmit returns already tells whether the packet was lost.
    auto pattern = [this](std::uint64_t seed) {
        RadioConfig c;
        c.lossRate = 0.5;
        c.seed = seed;
        Radio radio(c, timers);
        FakeStation a(10, &log), b(20, &log);
        radio.Attach(a);
        radio.Attach(b);
        std::string lost;
        for (int i = 0; i < 64; ++i) {
            lost += radio.Transmit(a, Transmission{0, 20, 10, kLed}) ? '.' : 'x';
        }
        return lost;
    };
    std::string first = pattern(5);
    EXPECT_EQ(pattern(5), first);
    EXPECT_NE(pattern(6), first);
    // Both marks must occur, otherwise a radio that loses everything or nothing could pass for a
    // repeatable one.
    EXPECT_NE(first.find('x'), std::string::npos);
    EXPECT_NE(first.find('.'), std::string::npos);
}

TEST(SimTimerQueue, RunsByDueTimeThenByOrderAndDefersWhatTasksSchedule)
{
    TimerQueue::TimePoint now{};
    TimerQueue timers([&] { return now; });
    std::string order;
    timers.ScheduleAfter(5ms, [&] { order += 'c'; });
    timers.ScheduleAfter(1ms, [&] { order += 'a'; });
    // Due at the same moment as 'a' but scheduled later, so it runs second. Its 0 ms task is due
    // at once, yet the running pass leaves it alone: RunDue returns 3, and the next call runs 'd'.
    timers.ScheduleAfter(1ms, [&] {
        order += 'b';
        timers.ScheduleAfter(0ms, [&] { order += 'd'; });
    });
    EXPECT_EQ(timers.TimeToNext(), TimerQueue::Duration(1ms));
    now += 5ms;
    EXPECT_EQ(timers.RunDue(), 3u);
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(timers.RunDue(), 1u);
    EXPECT_EQ(order, "abcd");
    // An empty queue has no next due time, which is reported as no value rather than as zero.
    EXPECT_FALSE(timers.TimeToNext().has_value());
}

#endif
