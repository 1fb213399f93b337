// A session on a line: its waits end when their condition holds, at their deadline however
// much arrives, at once on a stop (a deferred one excepted) or a thread's own stop, and when
// the device goes away; each message goes out whole in one write, cut at the transmit
// buffer's size, and the recording sees what the line carried.
#include "session/Stop.h"
#include "tests/session/SessionOnPty.h"
#include "tests/support/sim_support.h"

#include <atomic>
#include <functional>
#include <thread>

namespace {
using namespace sessiontest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class SessionWait : public SessionOnPty
{
protected:
    ~SessionWait() override { session::ClearStopRequest(); }
};
using SessionWaitThreaded = SessionWait;

TEST_F(SessionWait, BytesAreHandedOnInOrderUntilTheConditionHolds)
{
    KeptTap tap;
    session.SetTap(&tap);
    ByteVector handed;
    session.OnBytes([&](session::Bytes bytes) { handed.insert(handed.end(), bytes.begin(), bytes.end()); });
    const ByteVector first = BytesOf("%ID010\r\n"), second = BytesOf("\x02\x16\x01x\x03");
    Send(first);
    Send(second);
    EXPECT_TRUE(session.WaitUntil([&] { return handed.size() >= first.size() + second.size(); }, 60s));
    ByteVector both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(handed, both);
    EXPECT_EQ(tap.received, both);
    EXPECT_FALSE(session.Lost());
    session.SetTap(nullptr);
}

// Before the wait looks at its line, a pending stop ends it, and a condition that already
// holds is its answer; a stop under a deferral does neither, and does not keep waking it.
TEST_F(SessionWait, AStopEndsAWaitThatIsNotDoneAndADeferredOneDoesNot)
{
    session::RequestStop();
    EXPECT_FALSE(session.WaitUntil([] { return false; }, 60s));
    EXPECT_TRUE(session.WaitUntil([] { return true; }, 60s));

    const session::StopDeferral deferral;
    std::size_t handed = 0;
    session.OnBytes([&](session::Bytes bytes) { handed += bytes.size(); });
    Send(BytesOf("abc"));
    EXPECT_TRUE(session.WaitUntil([&] { return handed == 3; }, 60s)) << "the deferred stop ended the wait";
    // The wait runs to its deadline; a wake-up that stayed readable would make it spin.
    int looks = 0;
    EXPECT_FALSE(session.WaitUntil(
        [&] {
            ++looks;
            return false;
        },
        200ms));
    EXPECT_LT(looks, 50) << "the wait spun on the deferred stop's wake-up";
}

// A wait for nothing with a far deadline, while `then` runs on a thread of its own once the
// wait has begun: what the wait returned, and how long it took.
struct Waited
{
    bool done;
    Clock::duration took;
};
Waited WaitBeside(session::PortSession& session, const std::function<void()>& then)
{
    std::atomic<bool> waiting = false;
    std::thread other([&] {
        simtest::waitFor([&] { return waiting.load(); }, 60s);
        then();
    });
    const auto start = Clock::now();
    const bool done = session.WaitUntil(
        [&] {
            waiting = true;
            return false;
        },
        100s);
    const Waited waited{done, Clock::now() - start};
    other.join();
    return waited;
}

// The bound below tells a wait that ended early from one that ran to its deadline.
TEST_F(SessionWaitThreaded, AStopEndsAWaitAtOnce)
{
    const Waited waited = WaitBeside(session, [] { session::RequestStop(); });
    EXPECT_FALSE(waited.done);
    EXPECT_TRUE(session::StopRequested());
    EXPECT_LT(waited.took, 50s) << "the stop did not wake the wait";
}

// The Python package's stop: no signal and no wake-up, asked between slices of the wait.
TEST_F(SessionWaitThreaded, AThreadsOwnSourceEndsAWaitWithinItsSlice)
{
    class Switch : public session::ThreadStopSource
    {
    public:
        bool Requested() override { return on; }
        std::chrono::milliseconds Slice() const override { return 20ms; }
        std::atomic<bool> on = false;
    } source;
    const session::ThreadStopScope scope(&source);
    const Waited waited = WaitBeside(session, [&] { source.on = true; });
    EXPECT_FALSE(waited.done);
    EXPECT_LT(waited.took, 50s) << "the wait did not ask its thread's source between slices";
}

// A far end that never stops sending cannot keep a wait going past its deadline, nor a
// pause; what came meanwhile was handed on whole and in order.
TEST_F(SessionWaitThreaded, TheDeadlineHoldsWhileBytesKeepComing)
{
    ByteVector pattern(251);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(i);
    std::uint64_t handed = 0;
    bool inOrder = true;
    session.OnBytes([&](session::Bytes bytes) {
        for (std::uint8_t b : bytes)
            inOrder = inOrder && b == handed++ % pattern.size();
    });
    Flood flood(pty.Master(), pattern);
    ASSERT_TRUE(simtest::waitFor([&] { return flood.Sent() > 0; }, 60s));
    EXPECT_FALSE(session.WaitUntil([] { return false; }, 300ms));
    session.Pause(100ms);
    EXPECT_TRUE(flood.Going()) << "the waits ended only when the flood did";
    flood.Stop();
    EXPECT_GT(handed, 0u);
    EXPECT_TRUE(inOrder);
}

// The far end closes, as an unplugged adapter: the wait ends, the session is Lost with the
// device's name in the reason, and writes fail.
TEST_F(SessionWait, ADeviceThatGoesAwayEndsTheWaitAndTheWrites)
{
    pty.CloseMaster();
    EXPECT_FALSE(session.WaitUntil([] { return false; }, 60s));
    EXPECT_TRUE(session.Lost());
    EXPECT_EQ(session.LostReason(), "the device " + pty.SlavePath() + " went away (unplugged, or its far end closed)");
    EXPECT_FALSE(session.Write(BytesOf("$?\r")));
    EXPECT_TRUE(session.Lost());
}

// A message is one write: the far end gets it whole, the recording sees it as one unit, and
// one longer than the transmit buffer is cut there.
TEST_F(SessionOnPty, EachMessageGoesOutWholeAndIsCutAtTheTransmitBuffer)
{
    KeptTap tap;
    session.SetTap(&tap);
    ByteVector longOne(session::PortSession::kMaxMessage + 44);
    for (std::size_t i = 0; i < longOne.size(); ++i)
        longOne[i] = static_cast<std::uint8_t>(i * 7);
    const ByteVector cut(longOne.begin(), longOne.begin() + session::PortSession::kMaxMessage);
    const ByteVector shortOne = BytesOf("$?\r");

    EXPECT_TRUE(session.Write(longOne));
    EXPECT_TRUE(session.Write(shortOne));
    ByteVector both = cut;
    both.insert(both.end(), shortOne.begin(), shortOne.end());
    EXPECT_EQ(Received(both.size()), both);
    EXPECT_TRUE(pty.ReceiveAvailable().empty()) << "more than the transmit buffer went out";
    EXPECT_EQ(tap.sent, (std::vector<ByteVector>{cut, shortOne}));
    EXPECT_EQ(session.WriteFailure(), "");
    session.SetTap(nullptr);
}

// What the message keeps of the port's hang-up text: the reason, not the URL again.
TEST(CliNetworkVerdicts, ALostConnectionsReasonIsThePortsWithoutTheUrl)
{
    const std::string url = "rfc2217://127.0.0.1:4000";
    struct Case
    {
        std::string status;
        std::string detail;
    };
    const Case cases[] = {
        {url + " closed the connection", ""},
        {"", ""},
        {url + " closed the connection (the server said \"Port already in use\")",
         "(the server said \"Port already in use\")"},
        {url + ": Connection reset by peer", "Connection reset by peer"},
        {url + ": Connection reset by peer (the server said \"busy\")",
         "Connection reset by peer (the server said \"busy\")"},
        {"poll: Bad file descriptor", "poll: Bad file descriptor"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(session::NetworkLossDetail(url, c.status), c.detail) << c.status;
}

} // namespace
