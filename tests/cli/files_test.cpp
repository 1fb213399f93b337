// The files quorvane-cli reads and writes: a profile is read only from a small regular file
// and must be one JSON object with each key once; an output is replaced only by a complete
// new file, never a FIFO or a device, and a write that fails says so and leaves the old file.
#include "tests/cli/CliProcess.h"
#include "tests/cli/CliRun.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {
using namespace clitest;
namespace fs = std::filesystem;

// The id 30 differs from the 10 that the simulator's first module starts with, so an apply that
// worked shows in its settings.
const std::string kProfile = R"({"id": 30, "da": 10, "rp": 0, "channel": 7, "uart_baud": 9600, "uart_parity": "N"})";

using CliFiles = SimulatorTest;

TEST_F(CliFiles, ProfilesComeOnlyFromSmallRegularFilesWithOneObject)
{
    const fs::path dir = state.path();
    // The temporary stream is destroyed at the end of its statement, so the text is flushed and
    // closed before the path is returned to a command.
    const auto file = [&](const char* name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    // Nobody writes to this FIFO: a plain blocking open for reading would wait for a writer, and
    // the test would hang instead of failing.
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The link leads to a device that supplies zeros without end, so a reader that trusted the
    // link itself would not reach an end of file.
    fs::create_symlink("/dev/zero", dir / "zero");
    std::string big = kProfile;
    // The spaces go before the closing brace, where JSON allows them. The text stays a sound
    // profile, which leaves its size, 65536 bytes plus the profile, as the one reason to refuse
    // it.
    big.insert(big.size() - 1, std::string(64 * 1024, ' '));

    struct Case
    {
        std::string path;
        const char* message;
    };
    // In the last two cases a complete profile comes first, so a reader that stopped at the NUL or
    // after the first object would wrongly accept them.
    const Case cases[] = {
        {fifo, "not a regular file"},
        {(dir / "zero").string(), "not a regular file"},
        {dir.string(), "not a regular file"},
        {file("big.json", big), "larger than 64 KB"},
        {file("twice.json", R"({"id": 1, "id": 30, "da": 10, "rp": 0, "channel": 7, "uart_baud": 9600,
                               "uart_parity": "N"})"),
         "the key \"id\" appears twice"},
        {file("nul.json", kProfile + std::string(1, '\0') + "garbage"), "a NUL byte"},
        {file("tail.json", kProfile + " {}"), "not a JSON object"},
    };
    for (const Case& c : cases) {
        const Result r = Cli({"profile", "apply", c.path, "--port", "COM1"});
        EXPECT_EQ(r.code, 2) << c.path;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.path << ": " << r.err;
    }
    // This must come before the successful apply below, which does talk to the module and would
    // raise the count.
    EXPECT_EQ(simulator->SettingLinesAnswered(0), 0u) << "nothing reached the module";
    // The same profile, sound, at the size limit.
    EXPECT_EQ(Cli({"profile", "apply", file("ok.json", kProfile), "--port", "COM1"}).code, 0);
    // The fields run id, da, rp, channel, baud, parity; the profile's uart_baud 9600 reads back
    // here as the code 3.
    EXPECT_EQ(simulator->GetSettings(0), (sim::Settings{30, 10, 0, 7, 3, 'N'}));
}

TEST_F(CliFiles, OutputsThatCannotBeWrittenAreRefusedAndLeaveTheOldFile)
{
    const fs::path dir = state.path();
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string old = (dir / "old.json").string();
    const std::string oldText = "the old file\n";

    struct Case
    {
        std::vector<std::string> args;
        bool noFileWrites; // every file write fails (EFBIG), as on a full disk
        int code;
        std::string message;
    };
    const std::vector<std::string> linktest = {"linktest", "--port", "COM3", "--count", "2", "--interval-ms", "10"};
    // Taking args by value leaves linktest unchanged, so both cases built from it start from the
    // same arguments.
    const auto with = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
        args.insert(args.end(), more);
        return args;
    };
    // The first five targets are refused for what they are; the last three name a good file whose
    // writing fails. A failed save or report exits with 6, but a failed monitor log with 2.
    const Case cases[] = {
        {{"profile", "save", "/dev/full", "--port", "COM1"}, false, 2, "/dev/full is not a regular file"},
        {{"profile", "save", fifo, "--port", "COM1"}, false, 2, "is not a regular file"},
        {{"profile", "save", (dir / "no/such/dir.json").string(), "--port", "COM1"},
         false,
         2,
         "creating a temporary file"},
        {with(linktest, {"--junit", "/dev/full"}), false, 2, "/dev/full is not a regular file"},
        {{"monitor", "--port", "COM1", "--duration", "1", "--log", "/dev/null"}, false, 2, "is not a regular file"},
        {{"profile", "save", old, "--port", "COM1"}, true, 6, "cannot write " + old + ": writing: File too large"},
        {with(linktest, {"--junit", old}), true, 6, "File too large"},
        {{"monitor", "--port", "COM1", "--duration", "1", "--log", old}, true, 2, "File too large"},
    };
    for (const Case& c : cases) {
        std::ofstream(old) << oldText;
        // The write limit belongs to a child process; set in this one, it would also stop the loop
        // from restoring the old file for the next case.
        CliProcess cli(c.args, c.noFileWrites);
        EXPECT_EQ(cli.Wait(), c.code) << c.args[0] << " " << c.message << ": " << cli.Err();
        EXPECT_NE(cli.Err().find(c.message), std::string::npos) << cli.Err();
        EXPECT_EQ(simtest::readTextFile(old), oldText);
        // A temporary name holds ".old.json." with both dots, so old.json itself does not match.
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find(".old.json."), std::string::npos)
                << "a temporary file stayed: " << entry.path();
    }
    EXPECT_EQ(simulator->SettingLinesAnswered(0), 1u) << "only the save that failed at the end read the module";
}

TEST_F(CliFiles, SavedFilesAreCompleteAndDashIsStandardOutput)
{
    const fs::path dir = state.path();
    const std::string profile = (dir / "p.json").string();
    // The old text is longer than the new profile, so overwriting without truncation would leave a
    // tail of dots and fail the comparison below.
    std::ofstream(profile) << "older contents, longer than the new profile will be" << std::string(200, '.');
    // Set explicitly because the mode of a new file depends on the umask; a replacement file that
    // kept its own default mode would then show.
    chmod(profile.c_str(), 0640);
    fs::create_symlink(profile, dir / "link.json");

    const Result saved = Cli({"profile", "save", (dir / "link.json").string(), "--port", "COM1"});
    ASSERT_EQ(saved.code, 0) << saved.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.json")) << "a link stays a link";
    // A save also prints the profile on standard output, which gives the expected file contents
    // here.
    EXPECT_EQ(simtest::readTextFile(profile), saved.out);
    EXPECT_EQ(fs::status(profile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    const Result toStdout = Cli({"profile", "save", "-", "--port", "COM1"});
    ASSERT_EQ(toStdout.code, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, saved.out) << "once, not twice";
    EXPECT_EQ(nlohmann::json::parse(toStdout.out)["id"], 10);

    const Result junit = Cli({"linktest", "--port", "COM3", "--count", "2", "--interval-ms", "10", "--junit", "-"});
    ASSERT_EQ(junit.code, 0) << junit.err;
    // Searching backwards from position 0 can match at the very start alone, so a summary printed
    // before the XML would fail this.
    EXPECT_EQ(junit.out.rfind("<?xml", 0), 0u) << junit.out;

    const std::string log = (dir / "monitor.log").string();
    std::ofstream(log) << "earlier line\n";
    // Unlike a saved profile, the log is continued in place: truncating or replacing it would lose
    // the earlier line.
    EXPECT_EQ(Cli({"monitor", "--port", "COM1", "--duration", "1", "--log", log}).code, 0);
    EXPECT_EQ(simtest::readTextFile(log), "earlier line\n") << "appended to, nothing arrived";
}

} // namespace
