// A dialog repaints at most ten times a second. A request that comes too soon is held, and
// painted by the first wake-up of the event loop near its time, or else by its own timer a
// little after it: so at the line rate a delivery paints it and no timer wakes the loop.
// The cadence is the dialog's (a picture every 100 ms, within 10 ms of its time).
#include "app/DeliveryPace.h"
#include "platform/mfc/RepaintPace.h"

#include <gtest/gtest.h>

namespace {
using platform::RepaintPace;
using Clock = RepaintPace::Clock;
using std::chrono::milliseconds;

const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);

Clock::time_point At(int ms)
{
    return kStart + milliseconds(ms);
}

RepaintPace DialogPace()
{
    return RepaintPace(delivery_pace::Cadence());
}

TEST(RepaintPace, TheFirstRequestAfterAQuietSpellIsPaintedAtOnce)
{
    RepaintPace pace = DialogPace();
    EXPECT_TRUE(pace.Request(At(0)));
    EXPECT_FALSE(pace.Held());
    EXPECT_FALSE(pace.Request(At(50)));
    EXPECT_TRUE(pace.Held());
    EXPECT_TRUE(pace.Request(At(5000)));
    EXPECT_FALSE(pace.Held());

    // Without a cadence (a program that gives none) every request is painted at once.
    RepaintPace unpaced(platform::RepaintCadence{});
    for (const int ms : {0, 1, 2, 50})
        EXPECT_TRUE(unpaced.Request(At(ms))) << ms;
    EXPECT_FALSE(unpaced.Held());
}

// After a picture at 0 the next is due at 100: a wake-up paints a held request from 90 on.
// One painted early keeps the cadence (the next is due at 200), a later one starts it again
// from its own time.
TEST(RepaintPace, AHeldRequestIsPaintedByTheFirstWakeUpNearItsTime)
{
    struct Case
    {
        int wakeMs;
        bool paints;
        int nextDueMs;
    };
    for (const Case c : {Case{20, false, 0}, Case{89, false, 0}, Case{90, true, 200}, Case{100, true, 200},
                         Case{110, true, 210}, Case{111, true, 211}, Case{250, true, 350}}) {
        SCOPED_TRACE(c.wakeMs);
        RepaintPace pace = DialogPace();
        ASSERT_TRUE(pace.Request(At(0)));
        ASSERT_FALSE(pace.Request(At(15)));
        ASSERT_TRUE(pace.Held());
        EXPECT_EQ(pace.TimerAt(), At(110)); // when no wake-up comes
        EXPECT_EQ(pace.Woke(At(c.wakeMs)), c.paints);
        // Painted: no longer held, so later wake-ups post nothing more; the request it
        // posts is painted.
        EXPECT_EQ(pace.Held(), !c.paints);
        if (!c.paints)
            continue;
        EXPECT_FALSE(pace.Woke(At(c.wakeMs + 1)));
        EXPECT_TRUE(pace.Request(At(c.wakeMs)));
        EXPECT_FALSE(pace.Request(At(c.wakeMs + 1)));
        EXPECT_EQ(pace.TimerAt(), At(c.nextDueMs + 10));
        EXPECT_FALSE(pace.Woke(At(c.nextDueMs - 11)));
        EXPECT_TRUE(pace.Woke(At(c.nextDueMs - 10)));
    }
}

// A steady stream delivered every 101 ms, its deliveries between the pictures at first: the
// held requests' timers paint the first few pictures, and within a second every delivery
// paints one and no timer is needed, however the deliveries and pictures began.
TEST(RepaintPace, DeliveriesBetweenThePicturesComeToPaintThem)
{
    for (const int firstMs : {1, 20, 40, 60, 80, 95}) {
        SCOPED_TRACE(firstMs);
        RepaintPace pace = DialogPace();
        ASSERT_TRUE(pace.Request(At(0)));
        Clock::time_point lastByTimer = At(0);
        int pictures = 1;
        for (int ms = firstMs; ms < 3000; ms += 101) {
            if (pace.Held() && pace.TimerAt() <= At(ms)) {
                lastByTimer = pace.TimerAt();
                pace.Release();
                ASSERT_TRUE(pace.Request(lastByTimer)) << "the timer's request is painted";
                ++pictures;
            }
            pictures += pace.Request(At(ms)) ? 1 : 0;
        }
        EXPECT_LT(lastByTimer, At(1000));
        EXPECT_LE(pictures, 31) << "at most ten pictures a second";
    }
}

TEST(RepaintPace, ARequestNearItsTimeIsPaintedAtOnceAndOneReleasedByItsTimerWhenSentAgain)
{
    RepaintPace pace = DialogPace();
    ASSERT_TRUE(pace.Request(At(0)));
    EXPECT_TRUE(pace.Request(At(92)));

    ASSERT_FALSE(pace.Request(At(150)));
    pace.Release(); // the timer fired at 202
    EXPECT_FALSE(pace.Held());
    EXPECT_FALSE(pace.Woke(At(202)));
    EXPECT_TRUE(pace.Request(At(203)));
}
} // namespace
