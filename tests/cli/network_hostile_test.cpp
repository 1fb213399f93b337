// quorvane-cli (the built program) against network servers that misbehave, stall or are
// merely slow (tests/support/hostile_telnet.py), and against the other real servers of a
// bench beside ser2net: pyserial's RFC 2217 server side and socat. Whatever a server does,
// a command ends by its own deadline with its documented exit code, and its memory stays
// within a bound of a quiet run's.
#include "tests/cli/CliProcess.h"
#include "tests/cli/CliRun.h"
#include "tests/support/PeerServer.h"
#include "tests/support/Ser2net.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace {
using namespace clitest;
using namespace std::chrono_literals;
using nlohmann::json;
using Kind = PeerServer::Kind;

// Far beyond any command's own deadline here (a few seconds): reaching it means the command
// would not have ended by itself.
constexpr auto kEndBound = 45s;
// What a server's behaviour may add to a command's peak memory over a quiet run's. Under
// AddressSanitizer the figure says nothing about the program: its quarantine keeps up to
// 256 MB of freed memory, which a storm of short-lived answers fills.
constexpr long kMemoryMarginKb = 16 * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryMeaningful = false;
#else
constexpr bool kMemoryMeaningful = true;
#endif
#else
constexpr bool kMemoryMeaningful = true;
#endif

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Ended
{
    bool ended = false;
    int code = -1;
    long peakKb = 0;
    std::string out, err;
};

Ended RunCli(const std::vector<std::string>& args, const std::vector<std::string>& launcher = {})
{
    CliProcess cli(args, false, launcher);
    Ended r;
    r.code = cli.WaitWithin(kEndBound);
    r.ended = cli.Ended();
    r.peakKb = cli.PeakRssKb();
    r.out = cli.Out();
    r.err = cli.Err();
    return r;
}

// The command's peak memory against a well-behaved server with nothing behind it, once per
// command.
long QuietPeakKb(const std::vector<std::string>& command)
{
    static std::map<std::vector<std::string>, long> known;
    if (auto it = known.find(command); it != known.end())
        return it->second;
    PeerServer quiet(Kind::Hostile, {"good", "--com-port"});
    EXPECT_TRUE(quiet.Started()) << quiet.Error();
    std::vector<std::string> args = command;
    args.insert(args.end(), {"--port", quiet.Url("rfc2217")});
    const Ended r = RunCli(args);
    EXPECT_TRUE(r.ended) << r.err;
    return known[command] = r.peakKb;
}

struct HostileCase
{
    const char* name;
    std::vector<std::string> server; // hostile_telnet.py's mode and options
    std::vector<std::string> command;
    int code;          // the documented exit code for what the server does
    const char* error; // a part of standard error, or ""
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<std::string> kRead{"read", "--timeout-ms", "1000"};
const std::vector<std::string> kMonitor{"monitor", "--duration", "2"};
const std::vector<std::string> kLinktest{"linktest", "--count", "3"};

// Nothing stands behind these servers: a command that asks the module gets no answer (4),
// one that only listens ends at its duration (0), unless the server's behaviour is the
// failure (3).
const HostileCase kHostileCases[] = {
    {"NopFlood", {"nop-flood", "--com-port"}, kMonitor, 0, ""},
    {"NotifyFlood", {"notify-flood", "--com-port"}, kRead, 4, "did not answer within 1000 ms"},
    {"OptionStorm", {"option-storm", "--com-port"}, kLinktest, 4, "no echo came back"},
    {"DoStorm", {"do-storm", "--com-port"}, kRead, 4, "did not answer within 1000 ms"},
    {"SbWithoutSe", {"sb-no-se", "--com-port"}, kRead, 4, "did not answer within 1000 ms"},
    {"NeverReads", {"no-read", "--com-port"}, kLinktest, 4, ""},
    {"PoursData", {"pour", "--com-port"}, kRead, 4, ""},
    {"RefusesOurOffers", {"refuse", "--com-port"}, kRead, 3, "refuses the COM-PORT-OPTION"},
    // Taken from the listen backlog 1.5 s after the connection: a slow server, not a wrong one.
    {"AcceptsLate", {"accept-late", "--com-port", "--accept-delay", "1.5"}, kRead, 4, "did not answer within 1000 ms"},
};

class CliNetworkHostile : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P(CliNetworkHostile, TheCommandEndsByItsDeadlineWithItsExitCodeAndBoundedMemory)
{
    const HostileCase& c = GetParam();
    const long quietKb = QuietPeakKb(c.command);
    PeerServer server(Kind::Hostile, c.server);
    ASSERT_TRUE(server.Started()) << server.Error();
    std::vector<std::string> args = c.command;
    args.insert(args.end(), {"--port", server.Url("rfc2217")});
    const Ended r = RunCli(args);
    ASSERT_TRUE(r.ended) << "still running after " << kEndBound.count() << " s; " << r.err;
    EXPECT_EQ(r.code, c.code) << r.err << r.out;
    EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
    if (kMemoryMeaningful) {
        EXPECT_LE(r.peakKb, quietKb + kMemoryMarginKb) << "a quiet run's peak: " << quietKb << " kB";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CliNetworkHostile, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that tells why it closes, as ser2net does for a port another client holds: its
// words reach the operator, and the failure is the connection's (3), not the module's (4).
// (ser2net itself resets the connection right after its words, and the reset may overtake
// them: its busy answer is a race that no client wins every time.)
TEST(CliNetworkHostileServer, ABusyServersOwnWordsAreTheReason)
{
    PeerServer busy(Kind::Hostile, {"close-message"});
    ASSERT_TRUE(busy.Started()) << busy.Error();
    const Ended r = RunCli({"read", "--port", busy.Url("rfc2217")});
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_TRUE(Contains(r.err, "Port already in use")) << r.err;
}

// An IPv6 literal is the address it is, also on a host with IPv4 only (an SSH tunnel bound
// to ::1 there): a network namespace of the test's own plays that host.
TEST(CliNetworkHostileServer, AnIpv6LiteralWorksOnAHostWithIpv4Only)
{
    if (std::system("/usr/bin/unshare -rn true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no user and network namespaces here (unshare -rn)";
    const Ended r = RunCli({"read", "--timeout-ms", "500"},
                           {"/usr/bin/unshare", "-rn", "/bin/sh", SupportScript("ipv4_only_host.sh")});
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.code, 4) << r.err; // connected: nothing stands behind the server
    EXPECT_TRUE(Contains(r.err, "did not answer within 500 ms")) << r.err;
}

using CliNetworkHostileSim = SimulatorTest;

TEST_F(CliNetworkHostileSim, AStormingPortDoesNotHoldASeveralPortRun)
{
    PeerServer storm(Kind::Hostile, {"option-storm", "--com-port"});
    ASSERT_TRUE(storm.Started()) << storm.Error();
    const std::string junit = (state.path() / "line.xml").string();
    const std::string stormUrl = storm.Url("rfc2217");
    const Ended r = RunCli({"linktest", "--port", "COM3", "--port", stormUrl, "--count", "3", "--interval-ms", "10",
                            "--json", "--junit", junit});
    ASSERT_TRUE(r.ended) << r.err;
    EXPECT_EQ(r.code, 4) << r.err << r.out;
    const std::string xml = ReadFile(junit);
    EXPECT_TRUE(Contains(xml, "tests=\"2\" failures=\"1\"")) << xml;
    EXPECT_TRUE(Contains(xml, "name=\"COM3: link answers\"")) << xml;
}

// The same two commands through every kind of server a bench has, with the simulator's
// master module behind it: the answers arrive, and a server that leaves a modem-line request
// unanswered is not worth a word on a plain run. Each command starts once the server takes
// connections again: pyserial's example server accepts the next client up to 3 s after the
// last one left, as long as the bound of the client's wait (the late accept's own tests use
// a server that is late by less).
using CliNetworkPeers = SimulatorTest;

TEST_F(CliNetworkPeers, ReadAndWriteVerifyThroughEveryKindOfServer)
{
    const std::string device = simulator->SlavePath(0);
    struct Peer
    {
        const char* name;
        std::function<std::string()> start; // the URL, once serving
    };
    std::unique_ptr<Ser2net> ser2net;
    std::unique_ptr<PeerServer> peer;
    const Peer peers[] = {
        {"ser2net rfc2217",
         [&] {
             ser2net = std::make_unique<Ser2net>(device);
             return ser2net->Started() ? ser2net->Rfc2217Url() : "";
         }},
        {"ser2net raw",
         [&] {
             ser2net = std::make_unique<Ser2net>(device);
             return ser2net->Started() ? ser2net->RawUrl() : "";
         }},
        {"pyserial",
         [&] {
             peer = std::make_unique<PeerServer>(Kind::Pyserial, std::vector<std::string>{device});
             return peer->Started() ? peer->Url("rfc2217") : "";
         }},
        {"socat",
         [&] {
             peer = std::make_unique<PeerServer>(Kind::Socat, std::vector<std::string>{device});
             return peer->Started() ? peer->Url("tcp") : "";
         }},
    };
    for (const Peer& p : peers) {
        SCOPED_TRACE(p.name);
        ser2net.reset();
        peer.reset();
        const std::string url = p.start();
        if (url.empty()) {
            ADD_FAILURE() << (ser2net ? ser2net->Error() : peer->Error());
            continue;
        }
        const Ended read = RunCli({"read", "--port", url, "--json"});
        ASSERT_TRUE(read.ended);
        EXPECT_EQ(read.code, 0) << read.err;
        EXPECT_FALSE(Contains(read.err, "did not answer")) << read.err;
        if (read.code == 0) {
            EXPECT_EQ(json::parse(read.out)["id"], 10);
        }
        if (ser2net) {
            ASSERT_TRUE(ser2net->WaitUntilDeviceFree());
        } else if (p.name == std::string("pyserial")) {
            ASSERT_TRUE(peer->WaitForLogLine("accepting 1"));
        }
        const Ended write = RunCli({"write", "--port", url, "--channel", "5", "--verify"});
        ASSERT_TRUE(write.ended);
        EXPECT_EQ(write.code, 0) << write.err;
        EXPECT_TRUE(Contains(write.out, "verified")) << write.out;
        EXPECT_FALSE(Contains(write.err, "did not answer")) << write.err;
    }
}

} // namespace
