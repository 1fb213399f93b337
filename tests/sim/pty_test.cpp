// One module's pseudo-terminal: a PC that closes and opens the port again, at any moment
// against the simulator's loop, is served at once.
#if defined(QUORVANE_HAVE_SIM)

#include "sim/Pty.h"
#include "tests/support/sim_support.h"

#include <gtest/gtest.h>

using namespace sim;
using namespace std::chrono_literals;
using simtest::Bytes;
using simtest::PcPort;

// The loop's poll() reported the hang-up of the PC that closed; before the loop reads, the
// next PC has opened the port and written a request. The read takes that request, and the
// reply must reach the new PC.
TEST(SimPty, ReadUnderAnOldHangUpKeepsAPcThatHasReopened)
{
    Pty pty;
    auto pc = std::make_unique<PcPort>(pty.SlavePath());
    ASSERT_TRUE(pty.Probe());
    pc->close();
    pc = std::make_unique<PcPort>(pty.SlavePath());
    pc->write("$?\r");
    Bytes input;
    EXPECT_TRUE(simtest::waitFor([&] {
        pty.ReadAvailable(input, true);
        return !input.empty();
    }));
    EXPECT_EQ(simtest::text(input), "$?\r");
    EXPECT_TRUE(pty.PcConnected());
    pty.Write(simtest::bytes("%ID010\r"));
    EXPECT_EQ(simtest::text(pc->read(7)), "%ID010\r");
}

// A PC that opened since the last look gets what is written to it at once, without waiting
// for the loop's next look; a closed port gets nothing, so its next opener reads nothing stale.
TEST(SimPty, WritesReachAPcThatOpenedSinceTheLastLookAndNoClosedOne)
{
    Pty pty;
    EXPECT_FALSE(pty.Probe());
    pty.Write(simtest::bytes("stale"));
    PcPort pc(pty.SlavePath());
    EXPECT_TRUE(pc.readFor(20ms).empty());
    pty.Write(simtest::bytes("fresh"));
    EXPECT_EQ(simtest::text(pc.read(5)), "fresh");
    EXPECT_TRUE(pty.PcConnected());
}

// The PC closes the port before the loop has seen it go; the bytes written meanwhile, and
// what the PC left unread, must not reach the next opener.
TEST(SimPty, NothingStaleReachesTheNextOpener)
{
    Pty pty;
    auto pc = std::make_unique<PcPort>(pty.SlavePath());
    ASSERT_TRUE(pty.Probe());
    pty.Write(simtest::bytes("unread"));
    pc->close();
    pty.Write(simtest::bytes("late")); // the loop has not looked since the close
    pc = std::make_unique<PcPort>(pty.SlavePath());
    pty.Write(simtest::bytes("fresh"));
    EXPECT_EQ(simtest::text(pc->read(5)), "fresh");
    EXPECT_TRUE(pc->readFor(20ms).empty());
}

// A hang-up that is real still marks the PC gone.
TEST(SimPty, ReadAfterTheLastCloseMarksThePcGone)
{
    Pty pty;
    {
        PcPort pc(pty.SlavePath());
        ASSERT_TRUE(pty.Probe());
        pc.write("$?");
    }
    Bytes input;
    EXPECT_FALSE(pty.ReadAvailable(input, true));
    EXPECT_EQ(simtest::text(input), "$?");
    EXPECT_FALSE(pty.PcConnected());
}

// A PC that does not read: what the terminal does not take waits in the queue up to its
// bound, and only what is beyond it is dropped, counted; the PC gets the rest once it reads.
TEST(SimPty, WhatAPcLeavesUnreadWaitsAndOnlyWhatIsBeyondTheBoundIsDroppedAndCounted)
{
    constexpr std::size_t kBound = 4096;
    Pty pty({}, kBound);
    PcPort pc(pty.SlavePath());
    ASSERT_TRUE(pty.Probe());
    const Bytes chunk(1024, 0x55);
    std::size_t written = 0;
    for (int k = 0; k < 64; ++k) {
        EXPECT_TRUE(pty.Write(chunk));
        written += chunk.size();
    }
    EXPECT_TRUE(pty.HasPending());
    const std::size_t dropped = pty.TakeDropped();
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(pty.TakeDropped(), 0u);
    std::size_t received = 0;
    EXPECT_TRUE(simtest::waitFor([&] {
        pty.Flush();
        received += pc.readFor(5ms).size();
        return !pty.HasPending() && received + dropped >= written;
    }));
    EXPECT_EQ(received + dropped, written);
    EXPECT_GE(received, kBound);
}

#endif
