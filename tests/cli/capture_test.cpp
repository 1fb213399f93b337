// quorvane-cli's --pcapng: a link test recorded against the simulator, then played back by
// the simulator's replay, once to the same link test (whose sends match the recording), once
// to a different one (whose first send does not), and once to the monitor, whose own
// recording then holds the same units.
#include "tests/cli/CliProcess.h"
#include "tests/cli/CliRun.h"

#include "capture/Pcapng.h"
#include "tests/support/FifoRescue.h"
#include "tests/support/ReplayPlayer.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {
using namespace clitest;
using CliCapture = SimulatorTest;

std::vector<std::vector<std::uint8_t>> Units(const capture::CaptureFile& file, capture::Direction direction)
{
    std::vector<std::vector<std::uint8_t>> units;
    for (const capture::Packet& p : file.packets)
        if (p.direction == direction)
            units.push_back(p.data);
    return units;
}

// A replay of the file on its own thread; with expect, a PC unit may come 1.5 s late.
simtest::ReplayPlayer Replaying(const std::string& file, bool expect)
{
    sim::ReplayConfig config;
    config.file = file;
    config.expect = expect;
    config.expectWait = std::chrono::milliseconds(1500);
    return simtest::ReplayPlayer(config);
}

TEST_F(CliCapture, ALinkTestRecordedReplaysAndItsSendsAreCompared)
{
    const std::string file = (state.path() / "linktest.pcapng").string();
    const std::vector<std::string> test = {"linktest", "--master", "--da", "20", "--count", "4", "--interval-ms", "40"};
    std::vector<std::string> args = test;
    args.insert(args.end(), {"--port", "COM1", "--pcapng", file});
    const Result recorded = Cli(args);
    ASSERT_EQ(recorded.code, 0) << recorded.err;
    const capture::CaptureFile capture = capture::ReadPcapng(file);
    EXPECT_EQ(capture.error, "");
    ASSERT_EQ(capture.interfaces.size(), 1u);
    EXPECT_EQ(capture.interfaces[0].name, simulator->SlavePath(0));
    EXPECT_EQ(Units(capture, capture::Direction::Outbound).size(), 4u);
    EXPECT_EQ(Units(capture, capture::Direction::Inbound).size(), 4u);

    struct Case
    {
        const char* da;
        int verdict;
        const char* log;
        int code; // the link test's: a replay that stopped at the difference sends no echo
    };
    const Case cases[] = {
        {"20", 0, "the PC sent all 4 expected units", 0},
        {"21", 1, "difference at the PC's unit 1: expected C0 00 14 02 20 14", 4},
    };
    for (const Case& c : cases) {
        auto player = Replaying(file, true);
        const Result r = Cli({"linktest", "--master", "--da", c.da, "--count", "4", "--interval-ms", "40",
                              "--echo-wait-ms", "500", "--port", player.Path()});
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(player.Verdict(), c.verdict) << player.Log();
        EXPECT_NE(player.Log().find(c.log), std::string::npos) << player.Log();
        if (c.verdict == 0) {
            EXPECT_NE(r.out.find("received 4"), std::string::npos) << r.out;
        }
    }

    // The monitor, fed by the replay, records the module's units as they were.
    const std::string monitored = (state.path() / "monitor.pcapng").string();
    auto player = Replaying(file, false);
    const Result m = Cli({"monitor", "--master", "--duration", "1", "--port", player.Path(), "--pcapng", monitored});
    EXPECT_EQ(m.code, 0) << m.err;
    EXPECT_EQ(Units(capture::ReadPcapng(monitored), capture::Direction::Inbound),
              Units(capture, capture::Direction::Inbound));
}

TEST_F(CliCapture, AFileThatCannotBeCreatedIsAUsageError)
{
    const Result r = Cli({"monitor", "--port", "COM1", "--duration", "1", "--pcapng", state.path().string()});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("cannot write the capture"), std::string::npos) << r.err;
}
// Captures that cannot be written where they are asked for are refused before the port
// opens (exit 2): a FIFO nobody reads (which held the command in its opening past
// --duration), another module's serial port (which would send the capture over the radio),
// an empty name, and two outputs that name one file (the last written would replace the other).
TEST_F(CliCapture, TargetsThatCannotHoldACaptureAreRefused)
{
    namespace fs = std::filesystem;
    const fs::path dir = state.path();
    const std::string fifo = (dir / "fifo.pcapng").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string same = (dir / "same.out").string();
    std::ofstream(same) << "kept";
    fs::create_symlink(same, dir / "link.out");
    const std::string fresh = (dir / "new.out").string();
    const std::vector<std::string> linktest = {"linktest", "--port", "COM3", "--count", "2", "--interval-ms", "10"};
    const std::vector<std::string> monitor = {"monitor", "--port", "COM1", "--duration", "1"};
    const auto with = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
        args.insert(args.end(), more);
        return args;
    };
    const struct
    {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {with(monitor, {"--pcapng", fifo}), "is not a regular file"},
        {with(linktest, {"--pcapng", simulator->SlavePath(1)}), "is not a regular file"},
        {with(linktest, {"--pcapng", "/dev/null"}), "is not a regular file"},
        {with(linktest, {"--pcapng", ""}), "--pcapng needs a file name"},
        {with(monitor, {"--pcapng", "-"}), "standard output is not offered"},
        {with(linktest, {"--pcapng", same, "--junit", same}), "--junit and --pcapng name the same file"},
        {with(linktest, {"--junit", (dir / "." / "same.out").string(), "--pcapng", same}), "name the same file"},
        {with(monitor, {"--log", (dir / "link.out").string(), "--pcapng", same}), "name the same file"},
        {with(monitor, {"--pcapng", fresh, "--log", (dir / "sub" / ".." / "new.out").string()}), "name the same file"},
    };
    for (const auto& c : cases) {
        testsupport::FifoRescue rescue(fifo);
        CliProcess cli(c.args);
        EXPECT_EQ(cli.Wait(), 2) << c.message << ": " << cli.Err();
        EXPECT_FALSE(rescue.Came()) << c.message << ": the command waited for a reader";
        EXPECT_NE(cli.Err().find(c.message), std::string::npos) << cli.Err();
        EXPECT_EQ(simtest::readTextFile(same), "kept");
    }
    EXPECT_EQ(simulator->SettingLinesAnswered(0), 0u);
    EXPECT_FALSE(fs::exists(fresh));
}

// A capture that cannot be written (every file write fails, as on a full disk) does not end
// the command: its figures are printed as ever, the reason follows, and the exit code is 6.
TEST_F(CliCapture, ACaptureThatCannotBeWrittenExitsSixAndKeepsTheResult)
{
    const std::string file = (state.path() / "full.pcapng").string();
    const struct
    {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"linktest", "--port", "COM3", "--count", "2", "--interval-ms", "10", "--pcapng", file}, "sent 2, received 2"},
        {{"monitor", "--port", "COM1", "--duration", "1", "--pcapng", file}, ""},
    };
    for (const auto& c : cases) {
        CliProcess cli(c.args, true);
        EXPECT_EQ(cli.Wait(), 6) << cli.Err();
        EXPECT_NE(cli.Out().find(c.out), std::string::npos) << cli.Out();
        EXPECT_NE(cli.Err().find("the capture " + file + " stopped early: File too large"), std::string::npos)
            << cli.Err();
    }
}

// A port given by its device path names the recording's interface: the device the bytes came
// through, not COM1's.
TEST_F(CliCapture, ARecordingIsNamedByTheDeviceItRecords)
{
    const std::string file = (state.path() / "by-path.pcapng").string();
    const Result r =
        Cli({"linktest", "--port", simulator->SlavePath(2), "--count", "2", "--interval-ms", "10", "--pcapng", file});
    ASSERT_EQ(r.code, 0) << r.err;
    const capture::CaptureFile capture = capture::ReadPcapng(file);
    ASSERT_EQ(capture.interfaces.size(), 1u);
    EXPECT_EQ(capture.interfaces[0].name, simulator->SlavePath(2));
    EXPECT_EQ(capture.interfaces[0].description, "9600 8-N-1");
}

} // namespace
