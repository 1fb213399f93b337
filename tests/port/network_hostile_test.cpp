// The network port against servers that misbehave on purpose (tests/support/hostile_telnet.py):
// every call ends by its own deadline whatever the server sends or leaves unread, what
// arrives before anyone reads is held to a bound, and the server's refusals are not answered.
// The calls run beside the test's thread, so that one that would never end fails the test
// instead of holding it; the server's end then ends the call.
#include "port/NetworkPort.h"
#include "tests/support/PeerServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {
using port::NetworkPort;
using port::Readiness;
using port::ReadResult;
using Kind = PeerServer::Kind;
using namespace std::chrono_literals;

// Far beyond any call's own bound here (the answer, write and wait bounds: a few seconds).
constexpr auto kEndBound = 30s;

// Runs call beside the test; false when it had not returned by kEndBound, after the server
// was killed so that the call could return at all.
bool EndsByItself(std::unique_ptr<PeerServer>& server, const std::function<void()>& call)
{
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(kEndBound) == std::future_status::ready)
        return true;
    server.reset();
    done.wait();
    return false;
}

std::unique_ptr<PeerServer> Hostile(std::vector<std::string> args)
{
    auto server = std::make_unique<PeerServer>(Kind::Hostile, std::move(args));
    EXPECT_TRUE(server->Started()) << server->Error();
    return server;
}

struct FloodCase
{
    const char* mode;
    bool controlOnly; // nothing it sends is data
};

void PrintTo(const FloodCase& c, std::ostream* os)
{
    *os << c.mode;
}

// Control bytes that never end (negotiation, notifications, a subnegotiation without its
// end) never make data, and never stretch a wait, a read or a setting past its bound.
class PortNetworkFloodThreaded : public ::testing::TestWithParam<FloodCase>
{
};

TEST_P(PortNetworkFloodThreaded, EveryCallEndsByItsBoundWhileControlBytesKeepComing)
{
    auto server = Hostile({GetParam().mode, "--com-port"});
    ASSERT_TRUE(server->Started());
    NetworkPort port;
    port::PortStatus opened;
    Readiness waited = Readiness::Failed;
    ReadResult read;
    const bool ended = EndsByItself(server, [&] {
        opened = port.Open(server->Url("rfc2217"));
        if (!opened.Ok())
            return;
        port.SetLine(port::LineSettings{});
        // A wait that ends only when it finds the socket empty ends now and then even under
        // a flood; ten in a row do not.
        for (int n = 0; n < 10 && (n == 0 || waited == Readiness::TimedOut); ++n)
            waited = port.Wait(200);
        std::uint8_t buffer[64];
        read = port.Read(buffer, 200);
    });
    ASSERT_TRUE(ended) << GetParam().mode << ": a call did not end";
    ASSERT_TRUE(opened.Ok()) << opened.text;
    if (GetParam().controlOnly) {
        EXPECT_EQ(waited, Readiness::TimedOut);
        EXPECT_EQ(read.kind, ReadResult::Kind::Nothing);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PortNetworkFloodThreaded,
                         ::testing::Values(FloodCase{"nop-flood", true}, FloodCase{"notify-flood", true},
                                           FloodCase{"option-storm", true}, FloodCase{"do-storm", true},
                                           FloodCase{"sb-no-se", true}),
                         [](const auto& info) {
                             std::string name = info.param.mode;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// A server that stops reading (its window shut) while it asks for answers: the answers
// wait in a bounded queue, and neither a wait nor a write or a setting on another thread
// waits for the network beyond its own bound.
TEST(PortNetworkPeerThreaded, AServerThatNeverReadsHoldsNoCallPastItsBound)
{
    auto server = Hostile({"no-read", "--com-port"});
    ASSERT_TRUE(server->Started());
    NetworkPort port(NetworkPort::Timeouts{5000, 500, 3000});
    port::PortStatus opened;
    Readiness waited = Readiness::Failed;
    port::WriteResult written;
    const bool ended = EndsByItself(server, [&] {
        opened = port.Open(server->Url("rfc2217"));
        if (!opened.Ok())
            return;
        auto waiter = std::async(std::launch::async, [&] { waited = port.Wait(2000); });
        const std::vector<std::uint8_t> bytes{'$', '?', '\r'};
        written = port.WriteAll(bytes, 3000);
        port.SetModemLines(port::kDtr, true);
        waiter.wait();
    });
    ASSERT_TRUE(ended) << "a call waited for the network past its bound";
    ASSERT_TRUE(opened.Ok()) << opened.text;
    EXPECT_NE(waited, Readiness::Failed);
}

// A server that agrees, answers nothing and pours data: what nobody has read yet is held
// to a bound (as a serial driver's queue), while the opening and a setting wait.
TEST(PortNetworkPeerThreaded, DataPouredBeforeAnyoneReadsIsHeldToABound)
{
    auto server = Hostile({"pour", "--com-port"});
    ASSERT_TRUE(server->Started());
    NetworkPort port;
    port::PortStatus opened;
    std::size_t queued = 0;
    const bool ended = EndsByItself(server, [&] {
        opened = port.Open(server->Url("rfc2217"));
        if (!opened.Ok())
            return;
        port.SetLine(port::LineSettings{});
        port.Wait(1000);
        port.InputQueued(queued);
    });
    ASSERT_TRUE(ended);
    ASSERT_TRUE(opened.Ok()) << opened.text;
    EXPECT_LE(queued, 64u * 1024u);
}

// The server refuses every offer: the refusal ends the opening with its reason, and is not
// answered (answering a refusal of one's own offer is how two ends loop forever).
TEST(PortNetworkPeerThreaded, ARefusalOfOurOfferIsNotAnswered)
{
    auto server = Hostile({"refuse", "--com-port"});
    ASSERT_TRUE(server->Started());
    NetworkPort port;
    const port::PortStatus opened = port.Open(server->Url("rfc2217"));
    EXPECT_EQ(opened.error, port::PortError::BadSetting) << opened.text;
    EXPECT_NE(opened.text.find("refuses the COM-PORT-OPTION"), std::string::npos) << opened.text;
    port.Close();
    ASSERT_TRUE(server->WaitForLogLine("close 1"));
    // We offered WILL and DO; a WONT or DONT from us could only be an answer to a refusal.
    for (const std::string& line : server->LogLines())
        EXPECT_TRUE(line.rfind("recv WONT", 0) != 0 && line.rfind("recv DONT", 0) != 0) << line;
}

// A server that takes its connections late (pyserial's example server between two clients)
// is slow, not a stranger to RFC 2217: its agreement is waited for as long as pyserial's
// own client waits, 3 s.
TEST(PortNetworkPeerThreaded, AServerThatAcceptsLateIsWaitedFor)
{
    auto server = Hostile({"accept-late", "--com-port", "--accept-delay", "1.5"});
    ASSERT_TRUE(server->Started());
    NetworkPort port;
    const port::PortStatus opened = port.Open(server->Url("rfc2217"));
    EXPECT_TRUE(opened.Ok()) << opened.text;
}

// A server that closes with a word of why: the word is in the failure.
TEST(PortNetworkPeerThreaded, TheServersLastWordsAreTheReason)
{
    auto server = Hostile({"close-message"});
    ASSERT_TRUE(server->Started());
    NetworkPort port;
    const port::PortStatus opened = port.Open(server->Url("rfc2217"));
    EXPECT_EQ(opened.error, port::PortError::HungUp) << opened.text;
    EXPECT_NE(opened.text.find("Port already in use"), std::string::npos) << opened.text;
}
} // namespace
