// quorvane-cli's --pcapng: a link test recorded against the simulator, then played back by
// the simulator's replay, once to the same link test (whose sends match the recording), once
// to a different one (whose first send does not), and once to the monitor, whose own
// recording then holds the same units.
#include "cli/CliRun.h"

#include "capture/Pcapng.h"
#include "support/ReplayPlayer.h"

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
    quorvane::sim::ReplayConfig config;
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
    EXPECT_EQ(capture.interfaces[0].name, simulator->slavePath(0));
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
} // namespace
