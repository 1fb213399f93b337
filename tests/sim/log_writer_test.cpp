// The simulator's log writer: a reader that does not read costs log lines, never time.
#if defined(QUORVANE_HAVE_SIM)

#include "sim/LogWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace sim;
using namespace std::chrono_literals;

TEST(SimLogWriterThreaded, FullQueueDropsLinesAndTheLogSaysWhereAndHowMany)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);
    constexpr int kLines = 3000;
    std::uint64_t dropped = 0;
    {
        LogWriter writer(pipeFds[1], 1024);
        // Nobody reads yet: every Write() must return although the pipe and the queue fill.
        for (int i = 0; i < kLines; ++i) {
            writer.Write("line " + std::to_string(i));
        }
        dropped = writer.Dropped();
        EXPECT_GT(dropped, 0u);
        std::string all;
        std::thread reader([&] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) {
                all.append(buf, static_cast<std::size_t>(n));
            }
        });
        EXPECT_TRUE(writer.Finish(10s));
        ::close(pipeFds[1]);
        reader.join();
        ::close(pipeFds[0]);

        // Every line is there in order or counted in the note that stands where it was lost.
        std::istringstream lines(all);
        std::string line;
        const std::regex note(R"(quorvane-sim: (\d+) log lines dropped \(standard output was not read\))");
        std::smatch m;
        std::uint64_t expectedNext = 0;
        std::uint64_t counted = 0;
        std::uint64_t pendingGap = 0;
        while (std::getline(lines, line)) {
            if (std::regex_match(line, m, note)) {
                pendingGap += std::stoull(m[1]);
                continue;
            }
            ASSERT_EQ(line.rfind("line ", 0), 0u) << line;
            std::uint64_t n = std::stoull(line.substr(5));
            EXPECT_EQ(n, expectedNext + pendingGap) << "a gap without its note, or a note without a gap";
            counted += pendingGap;
            pendingGap = 0;
            expectedNext = n + 1;
        }
        counted += pendingGap;
        EXPECT_EQ(expectedNext + pendingGap, static_cast<std::uint64_t>(kLines));
        EXPECT_EQ(counted, dropped);
    }
}

#endif
