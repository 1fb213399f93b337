// The stop request: what StopRequested, StopAge and the wake descriptor say before, during and
// after a stop; deferrals that hold it back on their own thread; a thread's own stop source;
// and the signals, the first of which asks for a stop and the second ends the program.
#include "session/ExitCode.h"
#include "session/Stop.h"
#include "tests/support/sim_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <poll.h>
#include <thread>

namespace {

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// Each test leaves the process-wide request as it found it, whatever it asserts.
class SessionStop : public ::testing::Test
{
protected:
    ~SessionStop() override { session::ClearStopRequest(); }
};

TEST_F(SessionStop, TheWakeDescriptorWakesAPollAtAStopAndForgetsAClearedOne)
{
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(session::StopRequested());
        EXPECT_FALSE(session::StopAge().has_value());
        const int wake = session::StopWakeFd();
        ASSERT_GE(wake, 0);
        EXPECT_FALSE(Readable(wake)) << "round " << round << ": a wait would end before any stop";

        session::RequestStop();
        EXPECT_TRUE(session::StopRequested());
        ASSERT_TRUE(session::StopAge().has_value());
        EXPECT_GE(session::StopAge()->count(), 0);
        EXPECT_TRUE(Readable(wake)) << "a poll on the descriptor would sleep through the stop";
        // Once pending, there is nothing more to wait for from here.
        EXPECT_EQ(session::StopWakeFd(), -1);

        // The second round sees that the cleared stop left no wake-up behind.
        session::ClearStopRequest();
    }
}

TEST_F(SessionStop, DeferralsNestAndTheStopIsSeenWhenTheLastOneEnds)
{
    {
        const session::StopDeferral outer;
        {
            const session::StopDeferral inner;
            session::RequestStop();
            EXPECT_FALSE(session::StopRequested());
            // Held back, but pending: its age runs, and the wake descriptor is spent.
            EXPECT_TRUE(session::StopAge().has_value());
            EXPECT_EQ(session::StopWakeFd(), -1);
        }
        EXPECT_FALSE(session::StopRequested()) << "the outer deferral still holds the stop";
    }
    EXPECT_TRUE(session::StopRequested());
    session::ClearStopRequest();
    EXPECT_FALSE(session::StopRequested());
    EXPECT_FALSE(session::StopAge().has_value());
}

// One port's step that must not be cut (a setting write, the wait for echoes in flight)
// holds the stop back on its own thread only: the sessions of the other ports stop at once.
TEST(CliStopThreaded, ADeferralHoldsBackTheStopOnItsOwnThreadOnly)
{
    std::atomic<int> step = 0;
    std::atomic<bool> seenInside = true, seenAfter = false;
    std::thread deferring([&] {
        {
            const session::StopDeferral deferral;
            step = 1;
            simtest::waitFor([&] { return step == 2; });
            seenInside = session::StopRequested();
        }
        seenAfter = session::StopRequested();
    });
    ASSERT_TRUE(simtest::waitFor([&] { return step == 1; }));
    session::RequestStop();
    EXPECT_TRUE(session::StopRequested()) << "another thread's deferral held the stop back here";
    step = 2;
    deferring.join();
    session::ClearStopRequest();
    EXPECT_FALSE(seenInside);
    EXPECT_TRUE(seenAfter);
}

class Switch : public session::ThreadStopSource
{
public:
    bool Requested() override { return on; }
    std::chrono::milliseconds Slice() const override { return std::chrono::milliseconds(20); }
    std::atomic<bool> on = false;
};

// A host's own stop is its thread's alone, is held back by deferrals as a signal is, and
// ends with its scope (the scope before it comes back).
TEST(SessionStopSourceThreaded, AThreadsSourceStopsThatThreadOnly)
{
    Switch mine, outer;
    mine.on = true;
    const session::ThreadStopScope outerScope(&outer);
    {
        const session::ThreadStopScope scope(&mine);
        EXPECT_EQ(session::CurrentThreadStopSource(), &mine);
        EXPECT_TRUE(session::StopRequested());
        {
            const session::StopDeferral deferral;
            EXPECT_FALSE(session::StopRequested());
        }
        bool seenElsewhere = true;
        std::thread([&] { seenElsewhere = session::StopRequested(); }).join();
        EXPECT_FALSE(seenElsewhere);
    }
    EXPECT_EQ(session::CurrentThreadStopSource(), &outer);
    EXPECT_FALSE(session::StopRequested());
}

// The signals, in a child process each: the first SIGINT or SIGTERM only asks for a stop; the
// second ends the program with the shell's code, or inside a step that must not be cut with
// the step's message and the stopped code.
TEST(SessionStopDeathTest, TheSecondSignalEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        int first, second;
        const char* cutShort; // the deferral's message, or none
        int code;
    };
    const Case cases[] = {
        {SIGINT, SIGINT, nullptr, session::kSignalExitBase + SIGINT},
        {SIGINT, SIGTERM, nullptr, session::kSignalExitBase + SIGTERM},
        {SIGTERM, SIGINT, "cut in the middle\n", session::kExitStopped},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                session::InstallStopSignals();
                std::raise(c.first);
                if (!session::StopRequested() || session::StopWakeFd() != -1)
                    std::_Exit(99); // the first signal ended nothing yet, and was seen
                const session::StopDeferral deferral(c.cutShort);
                std::raise(c.second);
                std::_Exit(98); // the second signal did not end the program
            },
            ::testing::ExitedWithCode(c.code), c.cutShort ? c.cutShort : "")
            << c.first << " then " << c.second;
    }
}

} // namespace
