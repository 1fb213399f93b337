// The classes of an outcome and the order in which several ports' codes are combined: the
// worse of two codes is the one an operator at the bench has to act on first, whichever
// port it came from, and a code outside the classes ranks above them all.
#include "session/ExitCode.h"

#include <gtest/gtest.h>

namespace {

TEST(SessionExitCode, TheWorseOfTwoCodesWinsInEitherOrder)
{
    // Least to most severe.
    const int order[] = {session::kExitOk,       session::kExitNoOutput, session::kExitStopped, session::kExitFailed,
                         session::kExitNoAnswer, session::kExitNoPort,   session::kExitUsage,   42};
    for (std::size_t lower = 0; lower < std::size(order); ++lower) {
        EXPECT_EQ(session::WorseExit(order[lower], order[lower]), order[lower]);
        for (std::size_t higher = lower + 1; higher < std::size(order); ++higher) {
            EXPECT_EQ(session::WorseExit(order[lower], order[higher]), order[higher])
                << order[lower] << " then " << order[higher];
            EXPECT_EQ(session::WorseExit(order[higher], order[lower]), order[higher])
                << order[higher] << " then " << order[lower];
        }
    }
}

} // namespace
