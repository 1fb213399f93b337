// Ctrl+C and SIGTERM sent to the built quorvane-cli: a setting write finishes as a whole
// unless a second signal cuts it (and then says so), a second signal ends any wait at once,
// the close hands on everything written, and a stopped link test waits for the echoes in
// flight instead of charging them as lost.
#include "link/TestSequence.h"
#include "session/Stop.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/CliRun.h"
#include "tests/support/PtyPair.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <deque>
#include <thread>

namespace {
using namespace clitest;
using namespace std::chrono_literals;

using CliInterrupt = SimulatorTest;

TEST_F(CliInterrupt, ASettingWriteIsOneUnitThatOnlyASecondSignalCuts)
{
    struct Case
    {
        int signal;
        int count;         // signals sent once the first setting line is out
        int code;          // exit status
        const char* error; // on standard error
    };
    const Case cases[] = {
        {SIGINT, 1, 0, ""},
        {SIGTERM, 1, 0, ""},
        {SIGINT, 2, 5, "the module may hold a partial setting"},
        {SIGTERM, 2, 5, "the module may hold a partial setting"},
    };
    for (const Case& c : cases) {
        StartSimulator();
        const std::uint64_t before = simulator->SettingLinesAnswered(0);
        CliProcess cli({"write", "--port", "COM1", "--id", "11", "--da", "12", "--rp", "3", "--channel", "4"});
        // "$?" and then "$ID011": the write has begun.
        ASSERT_TRUE(simtest::waitFor([&] { return simulator->SettingLinesAnswered(0) >= before + 2; }, 10s));
        for (int i = 0; i < c.count; ++i) {
            cli.Signal(c.signal);
            std::this_thread::sleep_for(30ms);
        }
        const int code = cli.Wait();
        EXPECT_EQ(code, c.code) << c.count << " x " << c.signal << ": " << cli.Err();
        EXPECT_NE(cli.Err().find(c.error), std::string::npos) << cli.Err();
        if (c.count == 1) {
            EXPECT_EQ(cli.Out(), "$ID011\n$DA012\n$RP003\n$CH04\n$SP4N\n");
            EXPECT_EQ(simulator->GetSettings(0), (sim::Settings{11, 12, 3, 4, 3, 'N'}));
        }
    }
}

// The far end reads nothing while the command runs: more than the pseudo-terminal's 4 KB
// input buffer waits in the line when the port closes, and all of it must arrive.
TEST(CliClose, EverythingWrittenReachesTheFarEnd)
{
    PtyPair pty;
    CliProcess cli(
        {"linktest", "--port", pty.SlavePath(), "--count", "400", "--interval-ms", "1", "--echo-wait-ms", "0"});
    EXPECT_EQ(cli.Wait(), 4) << cli.Err(); // no echo came back
    EXPECT_EQ(pty.Receive(400 * static_cast<size_t>(linkstats::kLinkTestPacketBytes)).size(),
              400 * static_cast<size_t>(linkstats::kLinkTestPacketBytes));
}

// A far end that sends every packet back 200 ms later: several are always on their way.
class SlowEcho
{
public:
    explicit SlowEcho(const PtyPair& pty) : m_pty(pty), m_thread([this] { Run(); }) {}
    ~SlowEcho()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void Run()
    {
        std::deque<std::pair<std::chrono::steady_clock::time_point, std::vector<unsigned char>>> due;
        while (!m_stop) {
            auto got = m_pty.ReceiveAvailable();
            if (!got.empty())
                due.emplace_back(std::chrono::steady_clock::now() + 200ms, std::move(got));
            while (!due.empty() && due.front().first <= std::chrono::steady_clock::now()) {
                m_pty.Send(due.front().second);
                due.pop_front();
            }
            std::this_thread::sleep_for(2ms);
        }
    }
    const PtyPair& m_pty;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

TEST(CliStop, AStoppedLinkTestWaitsForTheEchoesInFlight)
{
    PtyPair pty;
    SlowEcho echo(pty);
    std::thread stopper([] {
        std::this_thread::sleep_for(700ms);
        session::RequestStop();
    });
    const Result r =
        Cli({"linktest", "--port", "COM1", "--count", "1000", "--interval-ms", "40", "--max-loss", "0", "--json"});
    stopper.join();
    session::ClearStopRequest();
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    const auto f = nlohmann::json::parse(r.out);
    EXPECT_GT(f["sent"], 5);
    EXPECT_EQ(f["received"], f["sent"]);
    EXPECT_EQ(f["lost"], 0);
    EXPECT_EQ(f["awaited"], 0);
}

// The first signal makes the sender wait for its echoes (here a minute, none comes); the
// second ends the program there and then.
TEST(CliStop, ASecondSignalEndsTheProgramAtOnce)
{
    PtyPair pty;
    CliProcess cli(
        {"linktest", "--port", pty.SlavePath(), "--count", "100000", "--interval-ms", "10", "--echo-wait-ms", "60000"});
    ASSERT_TRUE(simtest::waitFor([&] { return !pty.ReceiveAvailable().empty(); }, 10s));
    cli.Signal(SIGINT);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(cli.Running()) << "the first signal waits for the echoes";
    cli.Signal(SIGTERM);
    EXPECT_EQ(cli.Wait(), 128 + SIGTERM);
}

} // namespace
