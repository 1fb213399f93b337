// quorvane-cli on network ports: Debian's ser2net serving the simulator's modules or a
// hand-played far end on a pseudo-terminal, and a server that never answers.
#include "link/TestSequence.h"
#include "tests/cli/CliRun.h"
#include "tests/cli/FarEnd.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Ser2net.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

namespace {
using namespace clitest;
using nlohmann::json;

#define SKIP_WITHOUT_SER2NET()                                                                                         \
    if (!Ser2net::Installed())                                                                                         \
    GTEST_SKIP() << "ser2net is not installed (scripts/setup.sh installs it)"

bool HasIac(const linkstats::TestPacketBytes& packet)
{
    return std::find(packet.begin(), packet.end(), 0xFF) != packet.end();
}

// The first test packets up to and including the n-th that carries an IAC (0xFF) byte.
std::vector<unsigned char> PacketsThroughIac(int n, std::uint64_t& count)
{
    std::vector<unsigned char> stream;
    count = 0;
    for (int seen = 0; seen < n; ++count) {
        const auto packet = linkstats::MakeTestPacket(linkstats::TestPayloadAt(count));
        seen += HasIac(packet) ? 1 : 0;
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    return stream;
}

using CliNetworkSim = SimulatorTest;

TEST_F(CliNetworkSim, ReadAndWriteVerifyThroughASerialServer)
{
    SKIP_WITHOUT_SER2NET();
    Ser2net server(simulator->SlavePath(0));
    ASSERT_TRUE(server.Started()) << server.Error();

    const Result read = Cli({"read", "--port", server.Rfc2217Url(), "--json"});
    ASSERT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(json::parse(read.out)["id"], 10);

    ASSERT_TRUE(server.WaitUntilDeviceFree());
    const Result write = Cli({"write", "--port", server.Rfc2217Url(), "--channel", "5", "--verify"});
    ASSERT_EQ(write.code, 0) << write.err;
    EXPECT_NE(write.out.find("verified"), std::string::npos) << write.out;

    // Raw TCP carries the same bytes; the line settings stay the server's, and it says so.
    ASSERT_TRUE(server.WaitUntilDeviceFree());
    const Result raw = Cli({"read", "--port", server.RawUrl(), "--json"});
    ASSERT_EQ(raw.code, 0) << raw.err;
    EXPECT_EQ(json::parse(raw.out)["channel"], 5);
    EXPECT_NE(raw.err.find("is raw TCP: the line settings are the server's own"), std::string::npos) << raw.err;
}

// A production line's run: two modules behind two serial servers, one linktest, one JUnit
// report with a case per module, named by its URL.
TEST_F(CliNetworkSim, ALinkTestOverTwoServersAtOnceGivesACasePerModule)
{
    SKIP_WITHOUT_SER2NET();
    StartSimulator(0.0, {{sim::Settings{40, 20, 0, 0, 3, 'N'}, false}}); // COM4: a second slave sending to 20
    Ser2net first(simulator->SlavePath(2));
    Ser2net second(simulator->SlavePath(3));
    ASSERT_TRUE(first.Started()) << first.Error();
    ASSERT_TRUE(second.Started()) << second.Error();
    const std::string junit = (state.path() / "line.xml").string();
    const Result r = Cli({"linktest", "--port", first.Rfc2217Url(), "--port", second.Rfc2217Url(), "--count", "6",
                          "--interval-ms", "10", "--json", "--junit", junit});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    int objects = 0;
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
        const json o = json::parse(r.out.substr(at, end - at));
        EXPECT_TRUE(o["port"] == first.Rfc2217Url() || o["port"] == second.Rfc2217Url()) << o;
        EXPECT_EQ(o["received"], 6) << o;
        ++objects;
    }
    EXPECT_EQ(objects, 2) << r.out;
    std::ifstream in(junit);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("tests=\"2\" failures=\"0\""), std::string::npos) << xml;
    for (const Ser2net* server : {&first, &second}) {
        EXPECT_NE(xml.find("name=\"" + server->Rfc2217Url() + ": link answers\""), std::string::npos) << xml;
        // ser2net leaves SET-CONTROL unanswered on every run: nothing the operator can act on,
        // so it is not said.
        EXPECT_EQ(r.err.find("did not answer SET-CONTROL"), std::string::npos) << r.err;
    }
}

// Test packets with IAC (0xFF) bytes in them, both ways through RFC 2217: the receiver
// identifies every one, and the sender's reach the line byte for byte. The far line runs
// at the speed asked for, set through the server.
TEST(CliNetwork, TestPacketsWithIacBytesCrossTheServerWhole)
{
    SKIP_WITHOUT_SER2NET();
    std::uint64_t count = 0;
    const auto stream = PacketsThroughIac(3, count);
    {
        FarEnd farEnd;
        Ser2net server(farEnd.pty.SlavePath());
        ASSERT_TRUE(server.Started()) << server.Error();
        const Result r = farEnd.SendDuring(stream, {"linktest", "--receive", "--port", server.Rfc2217Url(), "--baud",
                                                    "19200", "--duration", "2", "--json"});
        ASSERT_EQ(r.code, 0) << r.err;
        const json f = json::parse(r.out);
        EXPECT_EQ(f["received"], count);
        EXPECT_EQ(f["corrupted"], 0);
        EXPECT_EQ(f["lost"], 0);
    }
    PtyPair pty;
    Ser2net server(pty.SlavePath());
    ASSERT_TRUE(server.Started()) << server.Error();
    const Result r = Cli({"linktest", "--port", server.Rfc2217Url(), "--count", std::to_string(count), "--interval-ms",
                          "10", "--echo-wait-ms", "50"});
    EXPECT_EQ(r.code, 4) << r.err; // nobody echoes
    EXPECT_EQ(pty.Receive(stream.size()), stream);
}

TEST(CliNetwork, AServerThatDiesEndsTheRunWithExitThree)
{
    SKIP_WITHOUT_SER2NET();
    PtyPair pty;
    Ser2net server(pty.SlavePath());
    ASSERT_TRUE(server.Started()) << server.Error();
    std::thread killer([&] {
        // Mid-run once the first test packet has reached the far line.
        EXPECT_FALSE(pty.Receive(1).empty());
        server.Kill();
    });
    const Result r = Cli({"linktest", "--port", server.Rfc2217Url(), "--duration", "120", "--interval-ms", "10",
                          "--echo-wait-ms", "50"});
    killer.join();
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("the connection to " + server.Rfc2217Url() + " ended"), std::string::npos) << r.err;
}

TEST(CliNetwork, AServerThatNeverAnswersIsGivenUpOn)
{
    SilentServer silent;
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(silent.Port());
    const Result r = Cli({"read", "--port", url});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find(url + ": connected, but the server said nothing for 3 s"), std::string::npos) << r.err;

    const Result refused = Cli({"read", "--port", "tcp://127.0.0.1:" + std::to_string(FreeLocalPort())});
    EXPECT_EQ(refused.code, 3);
    EXPECT_NE(refused.err.find("Connection refused"), std::string::npos) << refused.err;
}
} // namespace
