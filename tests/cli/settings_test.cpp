// quorvane-cli's read, write and profile commands, run in-process against the module
// simulator and against hand-played modules on a pseudo-terminal; every exit code.
#include "comm/SLIP.h"
#include "platform/core/MessageOnlyWnd.h"
#include "tests/cli/CliRun.h"
#include "tests/support/PtyPair.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {
using namespace clitest;

// Matched byte for byte, so the LF CR breaks, the 18 padding spaces after MHz and the last LF all
// count.
const std::string kMasterReport =
    "    !!! EEPROM Data !!!    \n\r\n\r ID: 010-Master\n\rDA: 010\n\rRP: 000\n\rUART:9600 "
    "8-N-1\n\rRF Frequency:219.000MHz" +
    std::string(18, ' ') + "\n";

using CliSettings = SimulatorTest;

TEST_F(CliSettings, ReadPrintsTheReportOrJson)
{
    const Result text = Cli({"read", "--port", "COM1"});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, kMasterReport);

    const Result json = Cli({"read", "--port", "COM2", "--json"});
    // ASSERT, because parsing output that isn't JSON would throw and hide the command's own error
    // text. The comparison is between parsed objects, so key order and spacing don't matter.
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::parse(R"({"id": 20, "master": false, "da": 10,
        "rp": 0, "channel": 0, "frequency_mhz": 219.0, "uart_baud": 9600, "uart_parity": "N"})"));
}

TEST_F(CliSettings, WriteVerifiesAndPersistsAcrossARestart)
{
    // Hex is accepted here: 0x81 goes out in decimal as $RP129 and reads back as 129.
    const Result w = Cli({"write", "--port", "COM1", "--channel", "3", "--rp", "0x81", "--uart-baud", "38400",
                          "--uart-parity", "O", "--verify"});
    ASSERT_EQ(w.code, 0) << w.err;
    // The fields not given keep the module's values; all five lines go out.
    EXPECT_EQ(w.out, "$ID010\n$DA010\n$RP129\n$CH03\n$SP6O\nverified\n");
    // The fifth member is the baud index, one less than the digit in the $SP line: 38400 is 5 here
    // and 6 in $SP6O.
    EXPECT_EQ(simulator->GetSettings(0), (sim::Settings{10, 10, 0x81, 3, 5, 'O'}));

    // Reading after a fresh start shows that the values were stored and not just held by the
    // running simulator.
    StartSimulator();
    const Result r = Cli({"read", "--port", "COM1", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["rp"], 129);
    EXPECT_EQ(j["channel"], 3);
    // Channel 0 is 219.000 MHz and channel 3 is 219.075, so a channel is 0.025 MHz wide. The
    // doubles are compared exactly, so the command must print the number without rounding noise.
    EXPECT_EQ(j["frequency_mhz"], 219.075);
    EXPECT_EQ(j["uart_baud"], 38400);
    EXPECT_EQ(j["uart_parity"], "O");
    EXPECT_EQ(j["master"], true);
}

TEST_F(CliSettings, ProfileSaveDiffApply)
{
    const std::string file = (state.path() / "line7.json").string();
    ASSERT_EQ(Cli({"profile", "save", file, "--port", "COM2"}).code, 0);

    // The saved profile, changed, is then the line's target for module 1.
    std::ifstream in(file);
    nlohmann::json profile = nlohmann::json::parse(in);
    // The whole object is compared, so a profile must not carry the "master" and "frequency_mhz"
    // keys that read --json adds.
    EXPECT_EQ(profile, nlohmann::json::parse(
                           R"({"id": 20, "da": 10, "rp": 0, "channel": 0, "uart_baud": 9600, "uart_parity": "N"})"));
    profile["id"] = 30;
    profile["channel"] = 7;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next command reads the file.
    std::ofstream(file) << profile.dump();

    // Differences give exit 1, each as module value -> profile value. The equal fields, such as da
    // with 10 on both sides, print no line.
    const Result diff = Cli({"profile", "diff", file, "--port", "COM1"});
    EXPECT_EQ(diff.code, 1);
    EXPECT_EQ(diff.out, "id: 10 -> 30\nchannel: 0 -> 7\n");

    const Result apply = Cli({"profile", "apply", file, "--port", "COM1", "--verify"});
    EXPECT_EQ(apply.code, 0) << apply.err;
    EXPECT_EQ(simulator->GetSettings(0), (sim::Settings{30, 10, 0, 7, 3, 'N'}));

    // Taken after the first apply, so the count covers the second one alone. Rewriting the
    // settings would raise it by more than the one "$?".
    const std::uint64_t linesBefore = simulator->SettingLinesAnswered(0);
    const Result again = Cli({"profile", "apply", file, "--port", "COM1"});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.out, "the module already holds the profile; nothing written\n");
    EXPECT_EQ(simulator->SettingLinesAnswered(0), linesBefore + 1) << "only the \"$?\" of the read";
    EXPECT_EQ(Cli({"profile", "diff", file, "--port", "COM1"}).code, 0);
}

// Bad values end with exit 2 and a message that names the option, before the port opens.
TEST_F(CliSettings, BadValuesWriteNothing)
{
    // Well-formed JSON with a channel one past the top value of 19, so it is the range check that
    // must refuse it.
    const std::string malformed = (state.path() / "bad.json").string();
    std::ofstream(malformed)
        << R"({"id": 10, "da": 10, "rp": 0, "channel": 20, "uart_baud": 9600, "uart_parity": "N"})";
    const std::string unknownKey = (state.path() / "typo.json").string();
    std::ofstream(unknownKey) << R"({"id": 1, "da": 1, "rp": 0, "chanel": 2, "uart_baud": 9600, "uart_parity": "N"})";
    const std::string notJson = (state.path() / "cut.json").string();
    std::ofstream(notJson) << R"({"id": 10, "da")";

    struct Case
    {
        std::vector<std::string> args;
        // Looked for as a substring of the error output, so a case may give just the start of its
        // message.
        std::string message;
    };
    // Several values sit just outside a limit: 256 and 0x100 (also 256) against 255, channel 20
    // against 19. "12a" starts with a valid number, so the whole text has to be checked.
    const Case cases[] = {
        {{"write", "--port", "COM1", "--id", "256"}, "--id must be a number from 0 to 255"},
        {{"write", "--port", "COM1", "--channel", "20"}, "--channel must be a number from 0 to 19"},
        {{"write", "--port", "COM1", "--da", "-1"}, "--da must be"},
        {{"write", "--port", "COM1", "--rp", "0x100"}, "--rp must be"},
        {{"write", "--port", "COM1", "--uart-baud", "115200"}, "--uart-baud must be one of 1200"},
        {{"write", "--port", "COM1", "--uart-parity", "X"}, "--uart-parity must be N, O or E"},
        {{"write", "--port", "COM1", "--id", "12a"}, "--id must be"},
        {{"read", "--port", "COM7"}, "--port must be COM1..COM6 or a device path"},
        {{"read", "--port", "COM1", "--baud", "1234"}, "--baud must be one of"},
        {{"read", "--port", "COM1", "--stop-bits", "3"}, "--stop-bits must be 1 or 2"},
        {{"read"}, "--port is required"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"profile", "apply", malformed, "--port", "COM1"}, "\"channel\" must be a whole number from 0 to 19"},
        {{"profile", "apply", unknownKey, "--port", "COM1"}, "unknown key \"chanel\""},
        {{"profile", "diff", notJson, "--port", "COM1"}, "not a JSON object"},
        {{"profile", "apply", "/nonexistent/profile.json", "--port", "COM1"}, "cannot read the profile"},
        {{"linktest", "--port", "COM1"}, "linktest needs --count N or --duration S"},
        {{"linktest", "--port", "COM1", "--count", "5", "--max-loss", "150"}, "--max-loss must be a percentage"},
        {{"linktest", "--port", "COM1", "--receive", "--count", "5"}, "--receive"},
    };
    for (const Case& c : cases) {
        const Result r = Cli(c.args);
        EXPECT_EQ(r.code, 2) << c.args[0] << " " << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Zero lines means that not even a "$?" reached module 0, including from the read and profile
    // cases.
    EXPECT_EQ(simulator->SettingLinesAnswered(0), 0u);
    EXPECT_EQ(simulator->GetSettings(0), kMasterModule);
}

TEST_F(CliSettings, HelpForEveryCommand)
{
    // Help must win over the check for required options: read without --port exits 2, yet read
    // --help exits 0.
    const std::vector<std::vector<std::string>> commands = {{"--help"},
                                                            {"ports", "--help"},
                                                            {"read", "--help"},
                                                            {"write", "--help"},
                                                            {"profile", "apply", "--help"},
                                                            {"monitor", "--help"},
                                                            {"linktest", "--help"}};
    for (const auto& args : commands) {
        const Result r = Cli(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.out.find("Usage: quorvane-cli"), std::string::npos) << args[0] << ": " << r.out;
    }
    EXPECT_NE(Cli({"write", "--help"}).out.find("--uart-parity"), std::string::npos);
}

TEST(CliPort, UnopenablePortExitsThree)
{
    // A path is accepted as a port name whether or not it exists, so this fails at the opening
    // with 3, not as a bad value with 2.
    const Result missing = Cli({"read", "--port", "/nonexistent/ttyUSB9"});
    EXPECT_EQ(missing.code, 3);
    EXPECT_NE(missing.err.find("cannot open /nonexistent/ttyUSB9: No such file or directory"), std::string::npos)
        << missing.err;

    // Held by another program (here: another port object of this process).
    PtyPair pty;
    CSLIP holder;
    CMessageOnlyWnd owner(nullptr);
    // The holder opens port number 1 while the command names the slave's path; the busy result
    // depends on both being the same device.
    holder.SetPortParams(owner.GetSafeHwnd(), 1, 9600, 8, 0, 0);
    ASSERT_EQ(holder.OpenPort(), 1);
    const Result busy = Cli({"read", "--port", pty.SlavePath()});
    EXPECT_EQ(busy.code, 3);
    EXPECT_NE(busy.err.find("in use by another program"), std::string::npos) << busy.err;
}

// A module that answers "$?" with fixed settings and never stores anything.
class StubbornModule
{
public:
    // Borrows the master descriptor without closing it, so the PtyPair must outlive this object.
    // The thread starts in the body, once the members it reads are initialised.
    explicit StubbornModule(const PtyPair& pty) : m_fd(pty.Master())
    {
        m_thread = std::thread([this] {
            std::string line;
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                // The 10 ms limit lets the loop see m_stop while no bytes arrive, so the
                // destructor's join returns soon.
                if (poll(&p, 1, 10) <= 0)
                    continue;
                char c;
                if (read(m_fd, &c, 1) != 1)
                    continue;
                if (c != '\r') {
                    line += c;
                    continue;
                }
                // Setting lines are read and dropped without a reply, so a later "$?" still
                // reports channel 0. The size less one leaves out the literal's closing NUL.
                if (line == "$?")
                    (void)!write(m_fd, kReplies, sizeof kReplies - 1);
                line.clear();
            }
        });
    }
    ~StubbornModule()
    {
        // Set before the join, which would otherwise wait forever on the loop.
        m_stop = true;
        m_thread.join();
    }

private:
    static constexpr char kReplies[] = "%ID010\r%DA010\r%RP000\r%CH00\r%SP4N\r";
    int m_fd;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

TEST(CliPort, VerifyThatDiffersExitsOneAndSilenceExitsFour)
{
    PtyPair pty;
    {
        StubbornModule module(pty);
        // ID, DA, RP and SP come from the module's replies and channel 3 from the option. The
        // read-back then gives channel 0, so the command exits 1 and "verified" is not printed.
        const Result r = Cli({"write", "--port", "COM1", "--channel", "3", "--verify"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "$ID010\n$DA010\n$RP000\n$CH03\n$SP4N\n");
        // Here the left value is the one written and the right one what the module holds.
        EXPECT_NE(r.err.find("channel: 3 -> 0"), std::string::npos) << r.err;
    }
    // Nobody answers now.
    const Result silent = Cli({"read", "--port", "COM1", "--timeout-ms", "200"});
    EXPECT_EQ(silent.code, 4);
    EXPECT_NE(silent.err.find("did not answer within 200 ms"), std::string::npos) << silent.err;
    // The module's thread has ended, so the request stays unread in the terminal. Exactly one "$?"
    // shows that it isn't repeated within the 200 ms.
    EXPECT_EQ(simtest::text(pty.ReceiveAvailable()), "$?\r");
}

} // namespace
