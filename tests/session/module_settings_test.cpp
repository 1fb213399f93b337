// The setting exchange: the reply collector on scripted reply bytes (whole, cut across
// reads, among garbage), the read's request and its answer, silence or a module that keeps
// talking without a whole answer within the deadline, why no answer came, the five setting
// lines as one step that a stop does not cut, and a round trip with a simulated module.
#include "session/ModuleSettings.h"
#include "session/Stop.h"
#include "sim/Simulator.h"
#include "tests/session/SessionOnPty.h"
#include "tests/support/sim_support.h"

namespace {
using namespace sessiontest;
using namespace std::chrono_literals;

const std::string kReply = "%ID010\r\n%DA020\r\n%RP003\r\n%CH05\r\n%SP5E\r\n";
// What kReply holds: 19200 bit/s is the speed index 4, E the parity 2.
const session::ModuleSettings kReplied{10, 20, 3, 5, 4, 2};

session::ReplyCollector Fed(std::initializer_list<std::string> reads)
{
    session::ReplyCollector replies;
    for (const std::string& read : reads)
        replies.Feed(BytesOf(read));
    return replies;
}

TEST(SessionReplyCollector, AWholeReplyAndOneCutAnywhereAcrossReadsGiveTheSameSettings)
{
    for (std::size_t cut = 0; cut <= kReply.size(); ++cut) {
        const session::ReplyCollector replies = Fed({kReply.substr(0, cut), kReply.substr(cut)});
        EXPECT_TRUE(replies.Complete()) << "cut at " << cut;
        EXPECT_EQ(replies.Settings(), kReplied) << "cut at " << cut;
    }
}

TEST(SessionReplyCollector, OnlyAcceptedLinesCountAndAllFiveAreNeeded)
{
    const std::string noId = "%DA020\r%RP003\r%CH05\r%SP5E\r";
    struct Case
    {
        const char* what;
        std::string bytes;
        bool complete;
        int id; // when complete
    };
    const Case cases[] = {
        {"one kind missing", noId, false, 0},
        {"lines that are no reply", "garbage\r%ID256\r%XX010\r%ID10\r\xff\x00\r" + noId, false, 0},
        {"a reply after garbage on its line", "zz%ID010\r" + noId, false, 0},
        {"a reply among garbage lines", "garbage\r%ID011\r\xc0\x02\r" + noId, true, 11},
        {"the other prefix, LF anywhere", "$I\nD012\r\n" + noId, true, 12},
        // The line keeps its last 200 bytes: what it held is gone, the next line is read.
        {"a line over 200 bytes", std::string(300, 'x') + "%ID013\r" + "%ID014\r" + noId, true, 14},
        {"the last of two answers", "%ID015\r" + noId + "%ID016\r", true, 16},
    };
    for (const Case& c : cases) {
        const session::ReplyCollector replies = Fed({c.bytes});
        EXPECT_EQ(replies.Complete(), c.complete) << c.what;
        if (c.complete) {
            EXPECT_EQ(replies.Settings().id, c.id) << c.what;
        }
    }
}

TEST(SessionReplyCollector, AResetForgetsTheLastAnswer)
{
    session::ReplyCollector replies = Fed({kReply});
    ASSERT_TRUE(replies.Complete());
    replies.Reset();
    EXPECT_FALSE(replies.Complete());
    replies.Feed(BytesOf("%ID010\r%DA020\r%RP003\r%CH05\r"));
    EXPECT_FALSE(replies.Complete()) << "a speed line from before the reset counted";
    replies.Feed(BytesOf("%SP5E\r"));
    EXPECT_TRUE(replies.Complete());
}

// The caller hands the session's bytes to the collector, as the commands do.
class SessionReadSettings : public SessionOnPty
{
protected:
    SessionReadSettings()
    {
        session.OnBytes([this](session::Bytes bytes) { replies.Feed(bytes); });
    }
    ~SessionReadSettings() override { session::ClearStopRequest(); }
    session::ReplyCollector replies;
};
using SessionReadSettingsThreaded = SessionReadSettings;

TEST_F(SessionReadSettings, TheRequestIsAskedAndEachReadWaitsForItsOwnAnswer)
{
    Send(BytesOf(kReply));
    EXPECT_EQ(session::ReadSettings(session, replies, 60s), kReplied);
    EXPECT_EQ(Received(3), BytesOf("$?\r"));
    // The next read's answer is not the last one's.
    EXPECT_EQ(session::ReadSettings(session, replies, 200ms), std::nullopt);
    EXPECT_EQ(Received(3), BytesOf("$?\r"));
}

// Why a read got no answer, most pressing first: the device gone, a stop, silence.
TEST_F(SessionReadSettings, WhyNoAnswerCameSaysWhatTheOperatorHasToDo)
{
    const std::string path = pty.SlavePath();
    EXPECT_EQ(session::ReadSettings(session, replies, 200ms), std::nullopt);
    session::Failure why = session::WhyNoAnswer(session, 200ms);
    EXPECT_EQ(why.code, session::kExitNoAnswer);
    EXPECT_EQ(why.message,
              "the module on " + path + " did not answer within 200 ms (is it in setting mode at 9600 bit/s?)");

    session::RequestStop();
    EXPECT_EQ(session::ReadSettings(session, replies, 60s), std::nullopt);
    why = session::WhyNoAnswer(session, 60s);
    EXPECT_EQ(why.code, session::kExitStopped);
    EXPECT_EQ(why.message, "stopped before the module answered");

    pty.CloseMaster();
    EXPECT_EQ(session::ReadSettings(session, replies, 60s), std::nullopt);
    why = session::WhyNoAnswer(session, 60s);
    EXPECT_EQ(why.code, session::kExitNoPort);
    EXPECT_EQ(why.message, session.LostReason());
}

// A module that keeps sending reply lines, but never a whole answer, is no answer at the
// deadline: its traffic does not extend the wait.
TEST_F(SessionReadSettingsThreaded, ALineThatNeverStopsWithoutAWholeAnswerIsNoAnswerAtTheDeadline)
{
    Flood flood(pty.Master(), BytesOf("%ID010\r%DA020\r%RP003\r%CH05\r%SP9X\rnoise"));
    ASSERT_TRUE(simtest::waitFor([&] { return flood.Sent() > 0; }, 60s));
    EXPECT_EQ(session::ReadSettings(session, replies, 300ms), std::nullopt);
    EXPECT_TRUE(flood.Going()) << "the read ended only when the flood did";
    flood.Stop();
    EXPECT_EQ(session::WhyNoAnswer(session, 300ms).code, session::kExitNoAnswer);
}

class SessionWriteSettings : public SessionOnPty
{
protected:
    ~SessionWriteSettings() override { session::ClearStopRequest(); }
    const session::ModuleSettings settings{11, 12, 3, 4, 3, 0};
    const std::string lines = "$ID011\r$DA012\r$RP003\r$CH04\r$SP4N\r";
};

TEST_F(SessionWriteSettings, TheFiveLinesGoOutInOrderEachInOneWrite)
{
    KeptTap tap;
    session.SetTap(&tap);
    std::vector<std::string> sent;
    EXPECT_EQ(session::WriteSettings(session, settings, [&](const std::string& line) { sent.push_back(line); }),
              session::kSettingLines);
    EXPECT_EQ(sent, (std::vector<std::string>{"$ID011", "$DA012", "$RP003", "$CH04", "$SP4N"}));
    EXPECT_EQ(Received(lines.size()), BytesOf(lines));
    ASSERT_EQ(tap.sent.size(), 5u);
    EXPECT_EQ(tap.sent[4], BytesOf("$SP4N\r"));
    session.SetTap(nullptr);
}

// A stop once the first line is out waits for the whole step: every line, and each line's
// pause, the fifth's included; it is seen when the step is over.
TEST_F(SessionWriteSettings, AStopDuringTheWriteWaitsForTheWholeStep)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point stoppedAt;
    std::vector<std::string> sent;
    const int written = session::WriteSettings(session, settings, [&](const std::string& line) {
        sent.push_back(line);
        if (sent.size() == 1) {
            session::RequestStop();
            stoppedAt = Clock::now();
        }
    });
    const auto held = Clock::now() - stoppedAt;
    EXPECT_EQ(written, session::kSettingLines);
    EXPECT_EQ(Received(lines.size()), BytesOf(lines));
    // Five pauses of 100 ms followed the stop: a lower bound, which the clock guarantees.
    EXPECT_GE(held, 500ms) << "a pause was cut short by the stop";
    EXPECT_TRUE(session::StopRequested());
}

TEST_F(SessionWriteSettings, ADeviceGoneBeforeTheFirstLineWritesNone)
{
    pty.CloseMaster();
    int calls = 0;
    EXPECT_EQ(session::WriteSettings(session, settings, [&](const std::string&) { ++calls; }), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(session.Lost());
}

// A module that keeps what it is told: the written setting is what the next read gets.
TEST(SessionModuleSettingsThreaded, AWrittenSettingIsReadBackFromASimulatedModule)
{
    simtest::TempDir state;
    sim::SimulatorConfig config;
    config.stateDir = state.path();
    config.modules = {{sim::Settings{10, 10, 0, 0, 3, 'N'}, false}};
    sim::Simulator simulator(config);
    simulator.Start();

    session::PortSession port(SpecOf(simulator.SlavePath(0)));
    std::ostringstream err;
    ASSERT_EQ(port.Open(err), session::kExitOk) << err.str();
    session::ReplyCollector replies;
    port.OnBytes([&](session::Bytes bytes) { replies.Feed(bytes); });
    EXPECT_EQ(session::ReadSettings(port, replies, 60s), (session::ModuleSettings{10, 10, 0, 0, 3, 0}));
    const session::ModuleSettings wanted{21, 10, 0x81, 7, 3, 0};
    ASSERT_EQ(session::WriteSettings(port, wanted, [](const std::string&) {}), session::kSettingLines);
    EXPECT_EQ(session::ReadSettings(port, replies, 60s), wanted);
    EXPECT_EQ(simulator.GetSettings(0), (sim::Settings{21, 10, 0x81, 7, 3, 'N'}));
}

} // namespace
