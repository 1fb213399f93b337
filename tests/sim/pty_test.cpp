// One module's pseudo-terminal: a PC that closes and opens the port again, at any moment
// against the simulator's loop, is served at once.
#if defined(QUORVANE_HAVE_SIM)

#include "sim/Pty.h"
#include "support/sim_support.h"

#include <gtest/gtest.h>

using namespace quorvane::sim;
using namespace std::chrono_literals;
using simtest::PcPort;

// The loop's poll() reported the hang-up of the PC that closed; before the loop reads, the
// next PC has opened the port and written a request. The read takes that request, and the
// reply must reach the new PC.
TEST(SimPty, ReadUnderAnOldHangUpKeepsAPcThatHasReopened)
{
    Pty pty;
    auto pc = std::make_unique<PcPort>(pty.slavePath());
    ASSERT_TRUE(pty.probe());
    pc->close();
    pc = std::make_unique<PcPort>(pty.slavePath());
    pc->write("$?\r");
    Bytes input;
    EXPECT_TRUE(simtest::waitFor([&] {
        pty.readAvailable(input, true);
        return !input.empty();
    }));
    EXPECT_EQ(simtest::text(input), "$?\r");
    EXPECT_TRUE(pty.pcConnected());
    pty.write(simtest::bytes("%ID010\r"));
    EXPECT_EQ(simtest::text(pc->read(7)), "%ID010\r");
}

// A PC that opened since the last look gets what is written to it at once, without waiting
// for the loop's next look; a closed port gets nothing, so its next opener reads nothing stale.
TEST(SimPty, WritesReachAPcThatOpenedSinceTheLastLookAndNoClosedOne)
{
    Pty pty;
    EXPECT_FALSE(pty.probe());
    pty.write(simtest::bytes("stale"));
    PcPort pc(pty.slavePath());
    EXPECT_TRUE(pc.readFor(20ms).empty());
    pty.write(simtest::bytes("fresh"));
    EXPECT_EQ(simtest::text(pc.read(5)), "fresh");
    EXPECT_TRUE(pty.pcConnected());
}

// The PC closes the port before the loop has seen it go; the bytes written meanwhile, and
// what the PC left unread, must not reach the next opener.
TEST(SimPty, NothingStaleReachesTheNextOpener)
{
    Pty pty;
    auto pc = std::make_unique<PcPort>(pty.slavePath());
    ASSERT_TRUE(pty.probe());
    pty.write(simtest::bytes("unread"));
    pc->close();
    pty.write(simtest::bytes("late")); // the loop has not looked since the close
    pc = std::make_unique<PcPort>(pty.slavePath());
    pty.write(simtest::bytes("fresh"));
    EXPECT_EQ(simtest::text(pc->read(5)), "fresh");
    EXPECT_TRUE(pc->readFor(20ms).empty());
}

// A hang-up that is real still marks the PC gone.
TEST(SimPty, ReadAfterTheLastCloseMarksThePcGone)
{
    Pty pty;
    {
        PcPort pc(pty.slavePath());
        ASSERT_TRUE(pty.probe());
        pc.write("$?");
    }
    Bytes input;
    EXPECT_FALSE(pty.readAvailable(input, true));
    EXPECT_EQ(simtest::text(input), "$?");
    EXPECT_FALSE(pty.pcConnected());
}

// A PC that does not read: what the terminal does not take waits in the queue up to its
// bound, and only what is beyond it is dropped, counted; the PC gets the rest once it reads.
TEST(SimPty, WhatAPcLeavesUnreadWaitsAndOnlyWhatIsBeyondTheBoundIsDroppedAndCounted)
{
    constexpr std::size_t kBound = 4096;
    Pty pty({}, kBound);
    PcPort pc(pty.slavePath());
    ASSERT_TRUE(pty.probe());
    const Bytes chunk(1024, 0x55);
    std::size_t written = 0;
    for (int k = 0; k < 64; ++k) {
        EXPECT_TRUE(pty.write(chunk));
        written += chunk.size();
    }
    EXPECT_TRUE(pty.hasPending());
    const std::size_t dropped = pty.takeDropped();
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(pty.takeDropped(), 0u);
    std::size_t received = 0;
    EXPECT_TRUE(simtest::waitFor([&] {
        pty.flush();
        received += pc.readFor(5ms).size();
        return !pty.hasPending() && received + dropped >= written;
    }));
    EXPECT_EQ(received + dropped, written);
    EXPECT_GE(received, kBound);
}

#endif
