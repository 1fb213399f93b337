// quorvane-sim as a program: it starts whatever it finds in its state directory, stops on
// SIGTERM, and keeps its modules answering when nobody reads its log.
#if defined(QUORVANE_HAVE_SIM)

#include "sim/RadioPacket.h"
#include "sim/Slip.h"
#include "tests/support/sim_support.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sim;
using namespace std::chrono_literals;
using simtest::Bytes;
using simtest::PcPort;
using simtest::SimProgram;
using simtest::TempDir;

namespace {

namespace fs = std::filesystem;

// Ends the program with SIGTERM and expects it gone promptly, with status 0.
void expectStopsOnSigterm(SimProgram& program)
{
    program.signal(SIGTERM);
    auto status = program.waitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "still running 10 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

} // namespace

TEST(SimProgram, FifoAsEepromFileDoesNotHoldUpTheStartOrTheStop)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "module1.eeprom").c_str(), 0600), 0);
    const fs::path info = dir.path() / "info";
    SimProgram program({"--modules", "1", "--state-dir", dir.path().string(), "--info", info.string()}, -1,
                       dir.path() / "stderr");
    ASSERT_GT(program.pid(), 0);
    EXPECT_TRUE(simtest::waitFor([&] { return !simtest::readInfoFile(info).empty(); }, 10s))
        << simtest::readTextFile(dir.path() / "stderr");
    EXPECT_NE(simtest::readTextFile(dir.path() / "stderr").find("corrupt (not a regular file)"), std::string::npos);
    expectStopsOnSigterm(program);
}

TEST(SimProgram, ModulesAnswerWhileNobodyReadsTheLog)
{
    TempDir dir;
    int log[2];
    ASSERT_EQ(::pipe2(log, O_CLOEXEC), 0);
    ::fcntl(log[1], F_SETPIPE_SZ, 4096); // the smallest pipe: full after a few dozen lines
    const fs::path info = dir.path() / "info";
    // Module 1 a master station (ID 10), module 2 (ID 20) sends every packet back.
    SimProgram program(
        {"--state-dir", dir.path().string(), "--info", info.string(), "--delay-base", "1", "--delay-per-hop", "1"},
        log[1], dir.path() / "stderr");
    ::close(log[1]);
    ASSERT_TRUE(simtest::waitFor([&] { return simtest::readInfoFile(info).size() == 2; }, 10s))
        << simtest::readTextFile(dir.path() / "stderr");

    struct stat st
    {
    };
    ASSERT_EQ(::lstat(info.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());

    PcPort master(simtest::readInfoFile(info)[0]);
    ASSERT_TRUE(master.sync());
    // Each round trip logs four lines; hundreds of them are far more than the pipe holds.
    const Bytes led{0x02, 0x15, 0x02, 0x02, 0x01, 0x03};
    const Bytes echo = SlipEncode(MakeAddressedFrame(0x00, 20, led));
    for (int round = 0; round < 400; ++round) {
        master.write(SlipEncode(MakeAddressedFrame(0x00, 20, led)));
        ASSERT_EQ(simtest::hex(master.read(echo.size())), simtest::hex(echo)) << "round " << round;
    }
    EXPECT_TRUE(master.sync());
    expectStopsOnSigterm(program);
    ::close(log[0]);
}

#endif
