// quorvane-cli's linktest: the sender over the simulator's echo module, with and without
// radio loss, and the receiver fed a hand-made stream of test packets on a pseudo-terminal.
#include "link/TestSequence.h"
#include "tests/cli/CliRun.h"
#include "tests/cli/FarEnd.h"
#include "tests/support/PtyPair.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <sstream>

using linkstats::MakeTestPacket;
using linkstats::TestPayload;
using linkstats::TestPayloadAt;

namespace {
using namespace clitest;
using nlohmann::json;

using CliLinkTest = SimulatorTest;

// The master station addresses the echo module (ID 20); the slave module sends to it by its
// stored DA. Either way every packet comes back.
struct Route
{
    const char* name;
    std::vector<std::string> args;
};
const Route kRoutes[] = {
    {"master", {"linktest", "--port", "COM1", "--master", "--da", "20"}},
    {"slave", {"linktest", "--port", "COM3"}},
};

std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<std::string> more)
{
    args.insert(args.end(), more);
    return args;
}

TEST_F(CliLinkTest, EchoesOfEveryPacketComeBack)
{
    for (const Route& route : kRoutes) {
        const Result r = Cli(With(route.args, {"--count", "8", "--interval-ms", "20", "--json"}));
        ASSERT_EQ(r.code, 0) << route.name << ": " << r.err;
        const json f = json::parse(r.out);
        EXPECT_EQ(f["sent"], 8) << route.name;
        EXPECT_EQ(f["received"], 8) << route.name;
        EXPECT_EQ(f["lost"], 0) << route.name;
        EXPECT_EQ(f["loss_pct"], 0.0);
        EXPECT_EQ(f["loss_ci95"][0], 0.0);
        EXPECT_GT(f["loss_ci95"][1], 0.0);
        EXPECT_GT(f["rtt_ms"]["min"], 0.0);
        EXPECT_LE(f["rtt_ms"]["median"], f["rtt_ms"]["p95"]);
        EXPECT_LE(f["rtt_ms"]["p95"], f["rtt_ms"]["max"]);
    }
}

// Each lost radio delivery loses one packet or its echo: the sender's count of lost packets
// is the simulator's count of lost deliveries.
TEST_F(CliLinkTest, LossAgreesWithTheSimulatorAndMissesTheThreshold)
{
    StartSimulator(0.3);
    const std::string junit = (state.path() / "link.xml").string();
    for (const Route& route : kRoutes) {
        const std::uint64_t lostBefore = simulator->PacketsLost();
        const Result r = Cli(With(route.args, {"--count", "30", "--interval-ms", "10", "--json", "--echo-wait-ms",
                                               "1000", "--max-loss", "5", "--junit", junit}));
        const json f = json::parse(r.out);
        const std::uint64_t lost = simulator->PacketsLost() - lostBefore;
        ASSERT_GT(lost, 1u) << route.name << ": the draws of this seed lose some";
        EXPECT_EQ(f["lost"], lost) << route.name;
        EXPECT_EQ(f["received"], 30 - lost) << route.name;
        EXPECT_DOUBLE_EQ(f["loss_pct"].get<double>(), std::round(lost * 100000.0 / 30) / 1000);
        EXPECT_EQ(r.code, 1) << route.name;
        EXPECT_NE(r.err.find("exceeds --max-loss 5.00 %"), std::string::npos) << r.err;

        std::ifstream in(junit);
        std::stringstream xml;
        xml << in.rdbuf();
        EXPECT_NE(xml.str().find("<failure message=\"loss "), std::string::npos) << xml.str();
        EXPECT_NE(xml.str().find("<property name=\"lost\" value=\"" + std::to_string(lost) + "\"/>"),
                  std::string::npos);
    }
    // Without a threshold the same figures pass.
    EXPECT_EQ(Cli(With(kRoutes[0].args, {"--count", "10", "--interval-ms", "10", "--echo-wait-ms", "1000"})).code, 0);
}

TEST(CliLinkTestAlone, NoEchoExitsFour)
{
    PtyPair pty;
    const Result r = Cli({"linktest", "--port", "COM1", "--count", "2", "--interval-ms", "10", "--echo-wait-ms", "50"});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.out.find("sent 2, received 0, lost 2"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("no echo came back"), std::string::npos) << r.err;
    // The line carries the transmit test's first two packets, bare (Slave mode).
    const auto sent = pty.ReceiveAvailable();
    ASSERT_EQ(sent.size(), 48u);
    const auto first = MakeTestPacket(TestPayloadAt(0));
    const auto second = MakeTestPacket(TestPayloadAt(1));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), sent.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), sent.begin() + 24));
}

TEST(CliLinkTestAlone, ReceiverIdentifiesAHandMadeStream)
{
    struct Piece
    {
        int position; // -1: garbage bytes
        bool badChecksum = false;
    };
    // 0 1 2, garbage, 4, a stray far ahead, 4 again, 3 late, 5 damaged, 7: 5 and 6 never
    // arrive whole, and the stray moves nothing.
    const Piece pieces[] = {{0}, {1}, {2}, {-1}, {4}, {2000000}, {4}, {3}, {5, true}, {7}};
    std::vector<unsigned char> stream;
    for (const Piece& p : pieces) {
        if (p.position < 0) {
            stream.insert(stream.end(), {0x55, 0x02, 0x15, 0x02, 0x01, 0x01, 0x00, 0xAA});
            continue;
        }
        auto packet = MakeTestPacket(TestPayloadAt(static_cast<std::uint64_t>(p.position)));
        if (p.badChecksum)
            packet[22] ^= 0x01;
        stream.insert(stream.end(), packet.begin(), packet.end());
    }

    FarEnd farEnd;
    const Result r = farEnd.SendDuring(
        stream, {"linktest", "--receive", "--port", "COM1", "--baud", "19200", "--duration", "2", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json f = json::parse(r.out);
    EXPECT_EQ(f["received"], 6);
    EXPECT_EQ(f["lost"], 2);
    EXPECT_EQ(f["corrupted"], 1);
    EXPECT_EQ(f["duplicates"], 1);
    EXPECT_EQ(f["out_of_order"], 1);
    EXPECT_EQ(f["stray"], 1);
    EXPECT_EQ(f["first_seq"], 0);
    EXPECT_EQ(f["last_seq"], 7);
    EXPECT_EQ(f["loss_pct"], 25.0);
    EXPECT_EQ(f["longest_lost_run"], 2);
}

// Nothing that makes a working link: no packet at all, or only test packets that no sender
// of this test sends (sound checksums, payloads at no position) and damaged ones.
TEST(CliLinkTestAlone, ReceiverWithoutASoundTestPacketFails)
{
    auto damaged = MakeTestPacket(TestPayloadAt(0));
    damaged[22] ^= 0x01;
    struct Case
    {
        const char* name;
        std::vector<unsigned char> stream;
        bool corrupted; // some arrived, none sound
    };
    std::vector<unsigned char> foreignPackets;
    for (std::uint64_t i = 0; i < 20; ++i) {
        TestPayload foreign = TestPayloadAt(i);
        foreign[0] ^= 0xFF;
        const auto p = MakeTestPacket(foreign);
        foreignPackets.insert(foreignPackets.end(), p.begin(), p.end());
    }
    const Case cases[] = {
        {"nothing", {}, false},
        {"foreign", foreignPackets, true},
        {"damaged", {damaged.begin(), damaged.end()}, true},
    };
    simtest::TempDir dir;
    const std::string junit = (dir.path() / "receive.xml").string();
    for (const Case& c : cases) {
        FarEnd farEnd;
        const Result r = farEnd.SendDuring(c.stream, {"linktest", "--receive", "--port", "COM1", "--baud", "19200",
                                                      "--duration", "1", "--json", "--junit", junit});
        EXPECT_EQ(r.code, 4) << c.name;
        EXPECT_NE(r.err.find("no sound test packet arrived"), std::string::npos) << c.name << ": " << r.err;
        const json f = json::parse(r.out);
        EXPECT_EQ(f["received"], 0) << c.name;
        EXPECT_EQ(f["corrupted"] > 0, c.corrupted) << c.name;
        std::ifstream in(junit);
        std::stringstream xml;
        xml << in.rdbuf();
        EXPECT_NE(xml.str().find("<failure message=\"no sound test packet arrived\""), std::string::npos) << xml.str();
    }
}

} // namespace
