// quorvane-cli with --port given more than once: one session per port, all at once, against
// the simulator's modules. Each report or set of figures is printed whole, its lines
// prefixed by the port; JSON is one object per port and line; JUnit one case per port; the
// capture one interface per port; the exit code the worst of the ports'.
#include "capture/Pcapng.h"
#include "session/Stop.h"
#include "tests/cli/CliRun.h"
#include "tests/cli/FarEnd.h"
#include "tests/support/PtyPair.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {
using namespace clitest;
using nlohmann::json;

using CliSeveralPorts = SimulatorTest;

// A second slave that sends to the echoing module (ID 20), as COM3 does: COM4.
const sim::Settings kSecondSlave{40, 20, 0, 0, 3, 'N'};

// The lines of a text that ends with LF, without their LF.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// What one port prints alone, as it reads with the port's prefix: each line prefixed, the
// report's LF CR breaks as LF.
std::string Prefixed(const std::string& port, std::string alone)
{
    for (std::size_t at; (at = alone.find("\n\r")) != std::string::npos;)
        alone.erase(at + 1, 1);
    std::string out;
    for (const std::string& line : Lines(alone))
        out += port + ": " + line + "\n";
    return out;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// By port: each JSON line's object.
std::map<std::string, json> ObjectsByPort(const std::string& out)
{
    std::map<std::string, json> objects;
    for (const std::string& line : Lines(out)) {
        const json j = json::parse(line);
        objects[j["port"].get<std::string>()] = j;
    }
    return objects;
}

TEST_F(CliSeveralPorts, ReadPrintsEachModulesReportWholeAndPrefixed)
{
    const std::string com1 = Prefixed("COM1", Cli({"read", "--port", "COM1"}).out);
    const std::string com3 = Prefixed("COM3", Cli({"read", "--port", "COM3"}).out);
    ASSERT_NE(com1.find("COM1:  ID: 010-Master\n"), std::string::npos) << com1;

    const Result r = Cli({"read", "--port", "COM1", "--port", "COM3"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == com1 + com3 || r.out == com3 + com1) << r.out;

    const Result j = Cli({"read", "--port", "COM1", "--port", "COM3", "--json"});
    EXPECT_EQ(j.code, 0) << j.err;
    const auto objects = ObjectsByPort(j.out);
    ASSERT_EQ(objects.size(), 2u) << j.out;
    EXPECT_EQ(objects.at("COM1")["id"], 10);
    EXPECT_EQ(objects.at("COM3")["id"], 30);
    EXPECT_EQ(objects.at("COM3")["da"], 20);
}

TEST_F(CliSeveralPorts, ALinkTestOnTwoPortsGivesAnObjectACaseAndAnInterfaceEach)
{
    StartSimulator(0.0, {{kSecondSlave, false}});
    const std::string junit = (state.path() / "link.xml").string();
    const std::string pcapng = (state.path() / "link.pcapng").string();
    const Result r = Cli({"linktest", "--port", "COM3", "--port", "COM4", "--count", "6", "--interval-ms", "10",
                          "--json", "--junit", junit, "--pcapng", pcapng});
    ASSERT_EQ(r.code, 0) << r.err << r.out;

    const auto objects = ObjectsByPort(r.out);
    ASSERT_EQ(objects.size(), 2u) << r.out;
    for (const char* port : {"COM3", "COM4"}) {
        EXPECT_EQ(objects.at(port)["sent"], 6) << port;
        EXPECT_EQ(objects.at(port)["received"], 6) << port;
    }

    std::ifstream in(junit);
    std::stringstream read;
    read << in.rdbuf();
    const std::string xml = read.str();
    EXPECT_EQ(Count(xml, "<testsuite "), 1u) << xml;
    EXPECT_NE(xml.find("tests=\"2\" failures=\"0\""), std::string::npos) << xml;
    for (const char* port : {"COM3", "COM4"})
        EXPECT_NE(
            xml.find(std::string("<testcase classname=\"linktest.") + port + "\" name=\"" + port + ": link answers\""),
            std::string::npos)
            << xml;
    // Each case carries its own figures.
    EXPECT_EQ(Count(xml, "<property name=\"received\" value=\"6\"/>"), 2u) << xml;
    EXPECT_LT(xml.find("<testcase "), xml.find("<properties>")) << xml;

    const capture::CaptureFile capture = capture::ReadPcapng(pcapng);
    EXPECT_EQ(capture.error, "");
    ASSERT_EQ(capture.interfaces.size(), 2u);
    EXPECT_EQ(capture.interfaces[0].name, simulator->SlavePath(2));
    EXPECT_EQ(capture.interfaces[1].name, simulator->SlavePath(3));
    std::map<std::pair<std::uint32_t, capture::Direction>, int> units;
    for (const capture::Packet& p : capture.packets)
        ++units[{p.interface, p.direction}];
    for (std::uint32_t i : {0u, 1u}) {
        EXPECT_EQ((units[{i, capture::Direction::Outbound}]), 6) << "interface " << i;
        EXPECT_EQ((units[{i, capture::Direction::Inbound}]), 6) << "interface " << i;
    }
}

// A module that does not answer (4) and a port that cannot be opened (3) beside a good one:
// the good one's report is printed, each failure is said under its port, and the run exits
// with the worse of the two failures, whichever came last.
TEST_F(CliSeveralPorts, FailedPortsDoNotStopTheGoodOneAndTheWorstCodeWins)
{
    PtyPair silent; // a device whose far end answers nothing
    const std::string missing = "/dev/quorvane-no-such-port";
    const std::vector<std::string> args = {"read",   "--port", silent.SlavePath(), "--port", missing,
                                           "--port", "COM3",   "--timeout-ms",     "3000"};
    const Result r = Cli(args);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.out.find("COM3:  ID: 030-Slave\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("quorvane-cli: " + missing + ": cannot open " + missing), std::string::npos) << r.err;
    EXPECT_NE(
        r.err.find("quorvane-cli: " + silent.SlavePath() + ": the module on " + silent.SlavePath() + " did not answer"),
        std::string::npos)
        << r.err;

    std::vector<std::string> json = args;
    json.push_back("--json");
    const Result j = Cli(json);
    EXPECT_EQ(j.code, 3) << j.err;
    const auto objects = ObjectsByPort(j.out);
    ASSERT_EQ(objects.size(), 3u) << j.out;
    EXPECT_EQ(objects.at("COM3")["id"], 30);
    EXPECT_EQ(objects.at(missing)["exit"], 3);
    EXPECT_EQ(objects.at(silent.SlavePath())["exit"], 4);
    EXPECT_NE(objects.at(missing)["error"].get<std::string>().find("cannot open"), std::string::npos);
}

// The far end of one port closes while the link test runs: that port exits 3 with the
// reason, the other one finishes its test.
TEST_F(CliSeveralPorts, APortLostMidRunLeavesTheOtherOneGoing)
{
    FarEnd far;
    const std::string lost = far.pty.SlavePath();
    const Result r = far.HangUpDuring(
        {"linktest", "--port", lost, "--port", "COM3", "--baud", "19200", "--count", "20", "--interval-ms", "10"});
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.out.find("COM3: sent 20, received 20, lost 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("quorvane-cli: " + lost + ": "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("quorvane-cli: COM3: "), std::string::npos) << r.err;
}

TEST_F(CliSeveralPorts, ProfileDiffAndApplyRunOnEachPort)
{
    const std::string file = (state.path() / "p.json").string();
    std::ofstream(file) << R"({"id": 30, "da": 20, "rp": 0, "channel": 0, "uart_baud": 9600, "uart_parity": "N"})";
    const Result diff = Cli({"profile", "diff", file, "--port", "COM1", "--port", "COM3"});
    EXPECT_EQ(diff.code, 1) << diff.err;
    EXPECT_NE(diff.out.find("COM1: id: 10 -> 30\n"), std::string::npos) << diff.out;
    EXPECT_EQ(diff.out.find("COM3:"), std::string::npos) << diff.out;

    const Result apply = Cli({"profile", "apply", file, "--port", "COM1", "--port", "COM3", "--verify"});
    EXPECT_EQ(apply.code, 0) << apply.err;
    EXPECT_NE(apply.out.find("COM1: verified\n"), std::string::npos) << apply.out;
    EXPECT_NE(apply.out.find("COM3: the module already holds the profile; nothing written\n"), std::string::npos);
    EXPECT_EQ(simulator->GetSettings(0), (sim::Settings{30, 20, 0, 0, 3, 'N'}));
}

// Refused before anything is sent: the same port twice (also by two names, or a network
// port spelt two ways), and a second port for a command that takes one.
TEST_F(CliSeveralPorts, TheSamePortTwiceAndSeveralPortsWhereOneIsTakenAreRefused)
{
    const std::string file = (state.path() / "saved.json").string();
    struct Case
    {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"read", "--port", "COM1", "--port", "COM1"}, "--port COM1 is given twice: one session per port"},
        {{"linktest", "--port", "COM1", "--port", simulator->SlavePath(0), "--count", "1"},
         "--port " + simulator->SlavePath(0) + " is given twice (as COM1)"},
        // One server port written two ways: compared by address and port number.
        {{"read", "--port", "tcp://127.0.0.1:43002", "--port", "tcp://[127.0.0.1]:043002"},
         "--port tcp://[127.0.0.1]:043002 is given twice (as tcp://127.0.0.1:43002)"},
        {{"linktest", "--port", "rfc2217://[::ffff:127.0.0.1]:43002", "--port", "tcp://127.1:43002", "--count", "1"},
         "--port tcp://127.1:43002 is given twice (as rfc2217://[::ffff:127.0.0.1]:43002)"},
        // A name is looked up: localhost is 127.0.0.1.
        {{"read", "--port", "tcp://127.0.0.1:43002", "--port", "rfc2217://LocalHost:43002"},
         "--port rfc2217://LocalHost:43002 is given twice (as tcp://127.0.0.1:43002)"},
        {{"write", "--port", "COM1", "--port", "COM3", "--id", "5"}, "write takes one --port, not 2"},
        {{"monitor", "--port", "COM1", "--port", "COM3"}, "monitor takes one --port, not 2"},
        {{"profile", "save", file, "--port", "COM1", "--port", "COM3"}, "profile save takes one --port, not 2"},
    };
    const std::uint64_t before = simulator->SettingLinesAnswered(0) + simulator->SettingLinesAnswered(2);
    for (const Case& c : cases) {
        const Result r = Cli(c.args);
        EXPECT_EQ(r.code, 2) << c.args[0];
        EXPECT_NE(r.err.find("quorvane-cli: " + c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(simulator->SettingLinesAnswered(0) + simulator->SettingLinesAnswered(2), before);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Ctrl+C reaches every session: both senders stop and wait for their echoes.
TEST_F(CliSeveralPorts, AStopEndsEverySession)
{
    StartSimulator(0.0, {{kSecondSlave, false}});
    std::thread stopper([&] {
        EXPECT_TRUE(simtest::waitFor([&] { return simulator->PacketsSent(2) >= 3 && simulator->PacketsSent(3) >= 3; },
                                     std::chrono::seconds(30)));
        session::RequestStop();
    });
    const Result r =
        Cli({"linktest", "--port", "COM3", "--port", "COM4", "--count", "100000", "--interval-ms", "20", "--json"});
    stopper.join();
    session::ClearStopRequest();
    EXPECT_EQ(r.code, 0) << r.err;
    const auto objects = ObjectsByPort(r.out);
    ASSERT_EQ(objects.size(), 2u) << r.out;
    for (const auto& [port, f] : objects) {
        EXPECT_LT(f["sent"], 100000) << port;
        EXPECT_EQ(f["received"], f["sent"]) << port;
    }
}

} // namespace
