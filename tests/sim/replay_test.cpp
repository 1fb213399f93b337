// quorvane-sim --replay: which units of a capture it plays, that every byte reaches a PC that
// reads late, when its verdict comes (a missing unit, one too many, a stop before the end),
// and the captures it refuses.
#if defined(QUORVANE_HAVE_SIM)

#include "capture/Pcapng.h"
#include "sim/Replay.h"
#include "tests/support/ReplayPlayer.h"
#include "tests/support/sim_support.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

using namespace sim;
using namespace std::chrono_literals;
using capture::Direction;
using simtest::PcPort;
using simtest::ReplayPlayer;
using simtest::TempDir;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFirstUs = 1'700'000'000'000'000; // the first unit's time stamp

struct Unit
{
    std::uint32_t interface;
    std::uint64_t afterUs; // after the first unit
    Direction direction;
    std::string bytes;
};

// A capture with one interface per link type given, named /dev/ttyUSB<n>.
void writeCapture(const fs::path& file, const std::vector<std::uint16_t>& linkTypes, const std::vector<Unit>& units)
{
    std::vector<std::uint8_t> out;
    capture::AppendSectionHeader(out, "test");
    for (std::size_t i = 0; i < linkTypes.size(); ++i)
        capture::AppendInterface(out, {linkTypes[i], "/dev/ttyUSB" + std::to_string(i), "9600 8-N-1"});
    for (const Unit& u : units)
        capture::AppendPacket(out, u.interface, kFirstUs + u.afterUs, u.direction,
                              capture::Bytes(reinterpret_cast<const std::uint8_t*>(u.bytes.data()), u.bytes.size()));
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
}

// Four exchanges on one serial line: the PC asks "$CH0k" every 100 ms and the module answers
// "%CH0k" 20 ms later.
std::string request(int k)
{
    return "$CH0" + std::to_string(k) + "\r";
}
std::string answer(int k)
{
    return "%CH0" + std::to_string(k) + "\r";
}
void writeExchanges(const fs::path& file)
{
    std::vector<Unit> units;
    for (int k = 0; k < 4; ++k) {
        units.push_back({0, k * 100'000ULL, Direction::Outbound, request(k)});
        units.push_back({0, k * 100'000ULL + 20'000, Direction::Inbound, answer(k)});
    }
    writeCapture(file, {capture::kLinkType}, units);
}

} // namespace

// With --expect the replay ends with a verdict whatever the PC does: a PC that sends nothing,
// or stops half-way and closes the port, is a unit missing 3 s after it was due; one that
// sends a unit more than the capture after the last answer is a difference too.
TEST(SimReplay, TheVerdictComesWhateverThePcDoes)
{
    TempDir dir;
    const fs::path file = dir.path() / "exchanges.pcapng";
    writeExchanges(file);
    struct Case
    {
        const char* name;
        int sends; // exchanges the PC makes, each waiting for the module's answer
        bool closes;
        bool oneMore;
        int verdict;
        const char* log;
    };
    const Case cases[] = {
        {"sends nothing", 0, false, false, 1,
         "difference at the PC's unit 1: expected 24 43 48 30 30 0D, nothing came within 3 s"},
        {"two of four, then closes", 2, true, false, 1,
         "difference at the PC's unit 3: expected 24 43 48 30 32 0D, nothing came within 3 s"},
        {"one more than the capture", 4, false, true, 1,
         "the PC sent more than the capture's 4 units: 24 43 48 30 39 0D"},
        {"all four", 4, false, false, 0, "the PC sent all 4 expected units"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayConfig config;
        config.file = file;
        config.expect = true;
        // Long enough that a unit more always falls within it; the passing case waits it out.
        config.extraWait = c.oneMore ? 30s : 500ms;
        ReplayPlayer player(config);
        PcPort pc(player.Path());
        ASSERT_TRUE(pc.isOpen());
        for (int k = 0; k < c.sends; ++k) {
            pc.write(request(k));
            EXPECT_EQ(simtest::text(pc.readUntilEnd(simtest::bytes(answer(k)))), answer(k));
        }
        if (c.closes)
            pc.close();
        if (c.oneMore)
            pc.write(request(9));
        EXPECT_EQ(player.Verdict(), c.verdict) << player.Log();
        EXPECT_NE(player.Log().find(c.log), std::string::npos) << player.Log();
    }
}

// A stop signal before the verdict is no pass; without --expect a stop is the normal end.
TEST(SimReplay, ASignalBeforeTheVerdictIsNoPass)
{
    TempDir dir;
    const fs::path file = dir.path() / "exchanges.pcapng";
    writeExchanges(file);
    const fs::path info = dir.path() / "info";
    struct Case
    {
        bool expect;
        int status;
    };
    for (const Case c : {Case{true, 128 + SIGTERM}, Case{false, 0}}) {
        SCOPED_TRACE(c.expect ? "--expect" : "without --expect");
        fs::remove(info);
        std::vector<std::string> args{"--replay", file.string(), "--info", info.string()};
        if (c.expect)
            args.push_back("--expect");
        simtest::SimProgram program(args, -1, dir.path() / "stderr");
        ASSERT_TRUE(simtest::waitFor([&] { return !simtest::readInfoFile(info).empty(); }, 10s))
            << simtest::readTextFile(dir.path() / "stderr");
        PcPort pc(simtest::readInfoFile(info)[0]);
        pc.write(request(0));
        EXPECT_EQ(simtest::text(pc.readUntilEnd(simtest::bytes(answer(0)))), answer(0));
        program.signal(SIGTERM);
        const auto status = program.waitForExit(10s);
        ASSERT_TRUE(status.has_value()) << "still running 10 s after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status)) << *status;
        EXPECT_EQ(WEXITSTATUS(*status), c.status);
    }
}

// Captures that cannot be replayed end the program at once with status 2 and the reason,
// instead of waiting for a PC and passing whatever it sends.
TEST(SimReplay, CapturesThatCannotBeReplayedAreRefused)
{
    TempDir dir;
    const std::uint16_t serial = capture::kLinkType;
    const std::uint16_t ethernet = 1;
    struct Case
    {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> options;
        const char* message;
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, {"--expect"}, ": No such file or directory"},
        {"not pcapng",
         [](const fs::path& f) { std::ofstream(f) << "not a capture\n"; },
         {"--expect"},
         "not a pcapng file"},
        {"0 bytes", [](const fs::path& f) { std::ofstream{f}; }, {"--expect"}, "holds no capture"},
        {"no units",
         [&](const fs::path& f) { writeCapture(f, {serial}, {}); },
         {"--expect"},
         "no unit with a direction on interface 0"},
        {"no directions",
         [&](const fs::path& f) {
             writeCapture(f, {serial}, {{0, 0, Direction::Unknown, "$?\r"}, {0, 10, Direction::Unknown, "%ID010\r"}});
         },
         {"--expect"},
         "no unit with a direction on interface 0"},
        {"no serial line",
         [&](const fs::path& f) {
             writeCapture(f, {ethernet}, {{0, 0, Direction::Inbound, "frame"}});
         },
         {"--expect"},
         "no interface of link type 156"},
        {"two serial lines, none chosen",
         [&](const fs::path& f) {
             writeCapture(f, {ethernet, serial, serial},
                          {{1, 0, Direction::Inbound, "%ID001\r"}, {2, 0, Direction::Inbound, "%ID002\r"}});
         },
         {},
         "2 serial-line interfaces; choose one:\n  --interface 1 /dev/ttyUSB1 (9600 8-N-1)\n"
         "  --interface 2 /dev/ttyUSB2 (9600 8-N-1)"},
        {"the chosen interface is no serial line",
         [&](const fs::path& f) {
             writeCapture(f, {ethernet, serial},
                          {{0, 0, Direction::Inbound, "frame"}, {1, 0, Direction::Inbound, "%ID001\r"}});
         },
         {"--interface", "0"},
         "interface 0 has link type 1, not a serial line"},
        {"no such interface",
         [&](const fs::path& f) {
             writeCapture(f, {serial}, {{0, 0, Direction::Inbound, "%ID001\r"}});
         },
         {"--interface", "3"},
         "no interface 3"},
        {"a time 2^62 us after the first",
         [&](const fs::path& f) {
             writeCapture(f, {serial},
                          {{0, 0, Direction::Inbound, "%ID001\r"}, {0, 1ULL << 62, Direction::Inbound, "%ID002\r"}});
         },
         {},
         "unit 2 is stamped"},
        {"nothing to play without --expect",
         [&](const fs::path& f) {
             writeCapture(f, {serial}, {{0, 0, Direction::Outbound, "$?\r"}});
         },
         {},
         "nothing to play"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path() / ("capture" + std::to_string(++n) + ".pcapng");
        c.make(file);
        std::vector<std::string> args{"--replay", file.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        simtest::SimProgram program(args, -1, dir.path() / "stderr");
        const auto status = program.waitForExit(20s);
        if (!status) {
            ADD_FAILURE() << "still running: " << simtest::readTextFile(dir.path() / "stderr");
            continue;
        }
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << "wait status " << *status;
        EXPECT_NE(simtest::readTextFile(dir.path() / "stderr").find(c.message), std::string::npos)
            << simtest::readTextFile(dir.path() / "stderr");
    }
}

// Only the recorder's link type is played: another interface's frames never reach the PC,
// and of several serial lines the chosen one plays.
TEST(SimReplay, OnlyTheChosenSerialLineIsPlayed)
{
    TempDir dir;
    const fs::path file = dir.path() / "mixed.pcapng";
    struct Case
    {
        const char* name;
        std::vector<std::uint16_t> linkTypes;
        std::optional<std::uint32_t> interface;
        std::string played;
    };
    const Case cases[] = {
        {"an Ethernet interface beside one serial line", {1, capture::kLinkType}, std::nullopt, "%ID001\r"},
        {"two serial lines, the second chosen", {1, capture::kLinkType, capture::kLinkType}, 2, "%ID002\r"},
        {"two serial lines, the first chosen", {1, capture::kLinkType, capture::kLinkType}, 1, "%ID001\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Unit> units{{0, 0, Direction::Inbound, "ETHERNET FRAME"}};
        for (std::uint32_t i = 1; i < c.linkTypes.size(); ++i)
            units.push_back({i, i * 1000ULL, Direction::Inbound, "%ID00" + std::to_string(i) + "\r"});
        writeCapture(file, c.linkTypes, units);
        ReplayConfig config;
        config.file = file;
        config.interface = c.interface;
        ReplayPlayer player(config);
        PcPort pc(player.Path());
        EXPECT_EQ(player.Verdict(), 0) << player.Log();
        EXPECT_EQ(simtest::text(pc.readFor(200ms)), c.played);
    }
}

// A PC that reads late, as a monitor behind a capture played a hundred times as fast, gets
// every byte: what the terminal does not take waits, and nothing is dropped.
TEST(SimReplay, APcThatReadsLateGetsEveryByte)
{
    TempDir dir;
    const fs::path file = dir.path() / "flood.pcapng";
    std::vector<Unit> units;
    std::string all;
    for (int k = 0; k < 8192; ++k) {
        std::string bytes(64, static_cast<char>('A' + k % 26));
        bytes[0] = static_cast<char>('0' + k % 10);
        all += bytes;
        units.push_back({0, static_cast<std::uint64_t>(k) * 10, Direction::Inbound, bytes});
    }
    writeCapture(file, {capture::kLinkType}, units);
    ReplayConfig config;
    config.file = file;
    config.speed = 100;
    ReplayPlayer player(config);
    PcPort pc(player.Path());
    ASSERT_TRUE(player.WaitForLog("the PC opened the port"));
    std::this_thread::sleep_for(300ms); // not reading while the replay writes
    const std::string got = simtest::text(pc.read(all.size(), 30s));
    EXPECT_EQ(got.size(), all.size());
    EXPECT_TRUE(got == all);
    EXPECT_EQ(player.Verdict(), 0);
    EXPECT_NE(player.Log().find("all 8192 units played"), std::string::npos) << player.Log();
    EXPECT_EQ(player.Log().find("dropped"), std::string::npos) << player.Log();
}

#endif
