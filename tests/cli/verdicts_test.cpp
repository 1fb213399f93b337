// Verdicts that never pass on nothing and exit codes that blame the right thing: a link test
// stopped before its first packet, a port lost during a setting command, echoes this run did
// not send, JUnit errors for ports that failed the bench, a server that closes before the
// first answer, and a session that does not end by its deadline.
#include "cli/ManyPorts.h"
#include "link/TestSequence.h"
#include "session/Stop.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/CliRun.h"
#include "tests/cli/FarEnd.h"
#include "tests/support/PeerServer.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Ser2net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

namespace {
using namespace clitest;
using namespace std::chrono_literals;
using linkstats::kLinkTestPacketBytes;

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using CliVerdicts = SimulatorTest;

// Stopped before the first packet (the sender's first 100 ms pause), with one port and with
// two: nothing was tested, so nothing passes.
TEST_F(CliVerdicts, AStopBeforeTheFirstPacketIsNoPass)
{
    StartSimulator(0.0, {{sim::Settings{40, 20, 0, 0, 3, 'N'}, false}});
    const std::string junit = (state.path() / "stopped.xml").string();
    const std::vector<std::vector<std::string>> portSets = {{"--port", "COM3"}, {"--port", "COM3", "--port", "COM4"}};
    for (const auto& ports : portSets) {
        std::vector<std::string> args = {"linktest", "--count", "5", "--interval-ms", "10", "--junit", junit};
        args.insert(args.end(), ports.begin(), ports.end());
        session::RequestStop();
        const Result r = Cli(args);
        session::ClearStopRequest();
        const std::size_t count = ports.size() / 2;
        EXPECT_EQ(r.code, 5) << r.err;
        EXPECT_NE(r.err.find("stopped before the first test packet was sent"), std::string::npos) << r.err;
        const std::string xml = FileText(junit);
        EXPECT_NE(xml.find("failures=\"0\" errors=\"0\" skipped=\"" + std::to_string(count) + "\""), std::string::npos)
            << xml;
        EXPECT_NE(xml.find("<skipped message=\"stopped before the first test packet"), std::string::npos) << xml;
    }
}

// The far end closes once the port is configured, while the command waits for the module:
// the bench's fault (3) with the reason, not the module's silence (4). With a silent port
// beside it, the lost one decides the run's code.
TEST(CliLostPort, APortLostDuringASettingCommandIsExitThree)
{
    const std::vector<std::vector<std::string>> commands = {
        {"read"},
        {"write", "--channel", "3"},
        {"profile", "save", "-"},
    };
    for (const auto& command : commands) {
        FarEnd far;
        std::vector<std::string> args = command;
        for (const char* more : {"--port", "COM1", "--baud", "19200", "--timeout-ms", "3000"})
            args.push_back(more);
        const Result r = far.HangUpDuring(args);
        EXPECT_EQ(r.code, 3) << command[0] << ": " << r.err;
        EXPECT_NE(r.err.find("the device " + far.pty.SlavePath() + " went away"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("did not answer"), std::string::npos) << r.err;
    }
    FarEnd far;
    const std::string lost = far.pty.SlavePath();
    PtyPair silent;
    const Result r = far.HangUpDuring(
        {"read", "--port", lost, "--port", silent.SlavePath(), "--baud", "19200", "--timeout-ms", "1000"});
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("quorvane-cli: " + lost + ": the device " + lost + " went away"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("quorvane-cli: " + silent.SlavePath() + ": the module on"), std::string::npos) << r.err;
}

// A far end on COM1 that answers each test packet with what reply() makes of it.
class Answering
{
public:
    Answering(const PtyPair& pty, std::function<std::vector<unsigned char>(const std::vector<unsigned char>&)> reply)
        : m_pty(pty), m_reply(std::move(reply)), m_thread([this] { Run(); })
    {
    }
    ~Answering()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void Run()
    {
        std::vector<unsigned char> held;
        while (!m_stop) {
            const auto got = m_pty.ReceiveAvailable();
            held.insert(held.end(), got.begin(), got.end());
            while (held.size() >= kLinkTestPacketBytes) {
                const std::vector<unsigned char> packet(held.begin(), held.begin() + kLinkTestPacketBytes);
                held.erase(held.begin(), held.begin() + kLinkTestPacketBytes);
                m_pty.Send(m_reply(packet));
            }
            std::this_thread::sleep_for(1ms);
        }
    }
    const PtyPair& m_pty;
    std::function<std::vector<unsigned char>(const std::vector<unsigned char>&)> m_reply;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// Echoes of packets this run did not send (a second sender on the port): a duplicate of
// each echo, or a test packet nobody here sent. They are said; under --max-loss they fail.
TEST(CliForeignEchoes, EchoesThisRunDidNotSendAreSaidAndFailTheThreshold)
{
    const auto foreign = linkstats::MakeTestPacket(linkstats::TestPayloadAt(100000));
    struct Case
    {
        const char* name;
        std::function<std::vector<unsigned char>(const std::vector<unsigned char>&)> reply;
        const char* counts;
    };
    const Case cases[] = {
        {"twice",
         [](const std::vector<unsigned char>& p) {
             std::vector<unsigned char> twice = p;
             twice.insert(twice.end(), p.begin(), p.end());
             return twice;
         },
         "6 echoes came that this run did not send (duplicates 6, unmatched 0)"},
        {"foreign",
         [&](const std::vector<unsigned char>& p) {
             std::vector<unsigned char> more = p;
             more.insert(more.end(), foreign.begin(), foreign.end());
             return more;
         },
         "6 echoes came that this run did not send (duplicates 0, unmatched 6)"},
    };
    const simtest::TempDir dir;
    const std::string junit = (dir.path() / "foreign.xml").string();
    for (const Case& c : cases) {
        PtyPair pty;
        Answering far(pty, c.reply);
        const std::vector<std::string> args = {"linktest",      "--port", "COM1",           "--count", "6",
                                               "--interval-ms", "20",     "--echo-wait-ms", "500"};
        const Result plain = Cli(args);
        EXPECT_EQ(plain.code, 0) << c.name << ": " << plain.err;
        EXPECT_NE(plain.err.find(std::string("quorvane-cli: ") + c.counts), std::string::npos) << plain.err;

        std::vector<std::string> strict = args;
        for (const char* more : {"--max-loss", "50", "--junit", junit.c_str()})
            strict.push_back(more);
        const Result judged = Cli(strict);
        EXPECT_EQ(judged.code, 1) << c.name << ": " << judged.err;
        const std::string xml = FileText(junit);
        EXPECT_NE(xml.find(std::string("<failure message=\"") + c.counts), std::string::npos) << xml;
    }
}

// Ports that fail the bench are JUnit errors, apart from the failures; a URL's dots do not
// split the class name (a CI server takes what follows the last dot as the class).
TEST_F(CliVerdicts, PortsThatCannotOpenAreErrorsAndURLsStayWholeClasses)
{
    const std::string url = "tcp://127.0.0.1:" + std::to_string(FreeLocalPort());
    const std::string junit = (state.path() / "errors.xml").string();
    const Result r = Cli({"linktest", "--port", "/dev/quorvane-no-such-port", "--port", url, "--port", "COM3",
                          "--count", "3", "--interval-ms", "10", "--junit", junit});
    EXPECT_EQ(r.code, 3) << r.err;
    const std::string xml = FileText(junit);
    EXPECT_NE(xml.find("tests=\"3\" failures=\"0\" errors=\"2\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<error message=\"cannot open /dev/quorvane-no-such-port: No such file or directory\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("classname=\"linktest.tcp://127_0_0_1:" + url.substr(url.rfind(':') + 1) + "\""),
              std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("type=\"threshold\""), std::string::npos) << xml;
}

// The connection ends before the module could answer: exit 3 with the reason, never the
// module's "did not answer" (4), for the setting commands and the link test alike.
TEST(CliNetworkVerdicts, AConnectionThatEndsBeforeTheFirstAnswerIsExitThree)
{
    // Its words and its close at the accept, as a serial server whose device another client holds.
    PeerServer busy(PeerServer::Kind::Hostile, {"close-message", "--raw"});
    ASSERT_TRUE(busy.Started()) << busy.Error();
    const std::string url = busy.Url("tcp");
    const std::vector<std::vector<std::string>> commands = {
        {"read", "--port", url},
        {"profile", "save", "-", "--port", url},
        {"linktest", "--port", url, "--count", "3", "--interval-ms", "200", "--echo-wait-ms", "100"},
    };
    for (const auto& args : commands) {
        const Result r = Cli(args);
        EXPECT_EQ(r.code, 3) << args[0] << ": " << r.err;
        // Which step sees the end first (the opening, the request's write, the wait) depends on
        // the timing; each says so with the port's reason.
        EXPECT_TRUE(r.err.find("the connection to " + url + " ended") != std::string::npos ||
                    r.err.find("writing to " + url + " failed") != std::string::npos ||
                    r.err.find("cannot open " + url + ": ") != std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("did not answer"), std::string::npos) << r.err;
    }
}

// A session that keeps a call from returning is given up at its deadline, or soon after a
// stop, and the run goes on with the others' results (the command then writes its reports).
TEST(CliDeadlineThreaded, ASessionThatDoesNotEndIsGivenUpAtItsDeadlineOrAfterAStop)
{
    const std::vector<cli::PortSpec> ports = [] {
        cli::PortSpec one, two;
        one.devicePath = "/dev/quorvane-good";
        two.devicePath = "/dev/quorvane-stuck";
        return std::vector<cli::PortSpec>{one, two};
    }();
    struct Case
    {
        const char* name;
        bool stop;
        std::chrono::milliseconds deadline;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"deadline", false, 300ms, 3, "quorvane-cli: /dev/quorvane-stuck: the session did not end by its deadline"},
        {"stop", true, 3600s, 5, "quorvane-cli: /dev/quorvane-stuck: stopped, but the session did not end"},
    };
    for (const Case& c : cases) {
        // The stuck session is let go only after the run has given it up; it outlives the run.
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        std::ostringstream out, err;
        if (c.stop)
            session::RequestStop();
        const cli::PortsRun run = cli::RunOnEachPort(
            ports, {true, false}, {out, err},
            [released](std::size_t i, cli::Io io) {
                if (i == 0) {
                    io.out << "figures\n";
                    return 0;
                }
                released.wait();
                return 0;
            },
            c.deadline);
        session::ClearStopRequest();
        EXPECT_EQ(run.worst, c.code) << c.name;
        EXPECT_EQ(run.givenUp, (std::vector<bool>{false, true})) << c.name;
        EXPECT_NE(out.str().find("/dev/quorvane-good: figures\n"), std::string::npos) << out.str();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        release->set_value();
    }
}

// A port whose server floods IAC NOP from the agreement on, beside a module that answers: a
// SIGTERM ends the run with both ports' figures, the JUnit report and the capture, soon
// after it. The flooded port is no pass: stopped before its first packet while the flood
// holds its port (5, skipped), or, where the port copes with the flood, without an echo
// (4, a failure).
using CliStuckPortThreaded = SimulatorTest;
TEST_F(CliStuckPortThreaded, AStuckPortIsNoPassAndTheReportsComeSoonAfterSigterm)
{
    PeerServer flood(PeerServer::Kind::Hostile, {"nop-flood", "--com-port"});
    ASSERT_TRUE(flood.Started()) << flood.Error();
    const std::string junit = (state.path() / "stuck.xml").string();
    const std::string capture = (state.path() / "stuck.pcapng").string();
    CliProcess cli({"linktest", "--port", "COM3", "--port", flood.Url("rfc2217"), "--count", "100000", "--interval-ms",
                    "20", "--json", "--junit", junit, "--pcapng", capture});
    ASSERT_TRUE(simtest::waitFor([&] { return simulator->PacketsSent(2) >= 3; }, 30s)) << "COM3 never sent";
    cli.Signal(SIGTERM);
    // 2 s is the bound; the wait's limit only keeps a regression from hanging the test.
    EXPECT_TRUE(simtest::waitFor([&] { return !cli.Running(); }, 10s)) << "still running 10 s after SIGTERM";
    const int code = cli.Wait();
    EXPECT_TRUE(code == 5 || code == 4) << code << ": " << cli.Err();
    EXPECT_NE(cli.Out().find("{\"port\":\"COM3\",\"sent\":"), std::string::npos) << cli.Out();
    EXPECT_NE(cli.Out().find("{\"port\":\"" + flood.Url("rfc2217") + "\""), std::string::npos) << cli.Out();
    const std::string xml = FileText(junit);
    const std::string counts = code == 5 ? "tests=\"2\" failures=\"0\" errors=\"0\" skipped=\"1\""
                                         : "tests=\"2\" failures=\"1\" errors=\"0\" time";
    EXPECT_NE(xml.find(counts), std::string::npos) << xml;
    EXPECT_GT(std::filesystem::file_size(capture), 0u);
}

} // namespace
