// The command line of quorvane-sim.
#if defined(QUORVANE_HAVE_SIM)

#include "sim/Options.h"
#include "tests/support/sim_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <map>

using namespace sim;
using namespace std::chrono_literals;

namespace {

// Parses the given arguments against a made-up environment. The lookup answers from the map alone,
// and a name that is not in it counts as unset. Passing a map replaces the default one, so a test
// that still wants HOME has to name it again.
ParseResult parse(std::vector<std::string> args, std::map<std::string, std::string> env = {{"HOME", "/home/op"}})
{
    return ParseOptions(args, [env](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
}

} // namespace

TEST(SimOptions, DefaultsGiveTheDemoPair)
{
    auto r = parse({});
    ASSERT_EQ(r.error, "");
    const auto& c = r.options.config;
    ASSERT_EQ(c.modules.size(), 2u);
    EXPECT_EQ(c.modules[0].factory, (Settings{10, 10, 0, 0, 3, 'N'}));
    EXPECT_TRUE(IsMasterStation(c.modules[0].factory));
    EXPECT_FALSE(c.modules[0].autoAnswer);
    // The first two numbers are ID and DA: module 2 has ID 20 and sends to 10, which is the ID of
    // module 1, so the pair can talk without further settings.
    EXPECT_EQ(c.modules[1].factory, (Settings{20, 10, 0, 0, 3, 'N'}));
    EXPECT_TRUE(c.modules[1].autoAnswer);
    EXPECT_EQ(c.stateDir, "/home/op/.local/state/quorvane-sim");
    EXPECT_EQ(c.radio.baseDelay, 20ms);
    EXPECT_EQ(c.radio.perHopDelay, 50ms);
    EXPECT_EQ(c.radio.lossRate, 0.0);
    EXPECT_EQ(r.options.infoFile, "");
    // With both variables set, XDG_STATE_HOME wins and is used as it stands, without the
    // .local/state that is put after HOME.
    EXPECT_EQ(parse({}, {{"XDG_STATE_HOME", "/var/st"}, {"HOME", "/h"}}).options.config.stateDir,
              "/var/st/quorvane-sim");
}

// Mixes "--name value" with "--name=value" in one command line, so a value taken from the wrong
// argument would also upset the options after it.
TEST(SimOptions, EveryOptionInBothSpellings)
{
    auto r = parse({"--modules",
                    "3",
                    "--state-dir=/tmp/s",
                    "--loss",
                    "0.25",
                    "--seed=9",
                    "--delay-base",
                    "1",
                    "--delay-per-hop=2",
                    "--auto-answer",
                    "3",
                    "--auto-answer=1",
                    "--info",
                    "/tmp/i",
                    "--factory",
                    "8,8,0,5,6E",
                    "--factory=3:33,8,1,19,1O",
                    "--idle-reset",
                    "0",
                    "-q"});
    // Stops here on a parse error, because the checks below index three modules.
    ASSERT_EQ(r.error, "");
    const auto& o = r.options;
    const auto& c = o.config;
    ASSERT_EQ(c.modules.size(), 3u);
    EXPECT_EQ(c.stateDir, "/tmp/s");
    EXPECT_DOUBLE_EQ(c.radio.lossRate, 0.25);
    EXPECT_EQ(c.radio.seed, 9u);
    EXPECT_EQ(c.radio.baseDelay, 1ms);
    EXPECT_EQ(c.radio.perHopDelay, 2ms);
    EXPECT_EQ(c.pcIdleReset, 0ms);
    EXPECT_TRUE(c.modules[0].autoAnswer);
    // Module 2 echoes by default. Naming modules 3 and 1 replaces that default, and the two uses
    // of the option add up.
    EXPECT_FALSE(c.modules[1].autoAnswer);
    EXPECT_TRUE(c.modules[2].autoAnswer);
    // The number before the parity letter is stored one lower: 6E becomes 5 and 'E', and 1O below
    // becomes 0 and 'O'. Without a prefix the settings go to module 1 here; "3:" picks module 3,
    // so module 2 keeps its defaults.
    EXPECT_EQ(c.modules[0].factory, (Settings{8, 8, 0, 5, 5, 'E'}));
    EXPECT_EQ(c.modules[1].factory, (Settings{20, 10, 0, 0, 3, 'N'}));
    EXPECT_EQ(c.modules[2].factory, (Settings{33, 8, 1, 19, 0, 'O'}));
    EXPECT_EQ(o.infoFile, "/tmp/i");
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    EXPECT_EQ(VersionText(), std::string("quorvane-sim ") + QUORVANE_VERSION + "\n");
}

// Zero is no module number here but switches off the echo that module 2 has by default.
TEST(SimOptions, AutoAnswerZeroMeansNone)
{
    auto r = parse({"--auto-answer", "0"});
    ASSERT_EQ(r.error, "");
    EXPECT_FALSE(r.options.config.modules[0].autoAnswer);
    EXPECT_FALSE(r.options.config.modules[1].autoAnswer);
}

TEST(SimOptions, ReplayOptions)
{
    auto r = parse({"--replay", "s.pcapng", "--speed=2.5", "--expect", "--play", "outbound", "--interface", "2"});
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(r.options.replay.has_value());
    const ReplayConfig& c = *r.options.replay;
    EXPECT_EQ(c.file, "s.pcapng");
    EXPECT_DOUBLE_EQ(c.speed, 2.5);
    EXPECT_TRUE(c.expect);
    EXPECT_TRUE(c.playOutbound);
    EXPECT_EQ(c.interface, 2u);
    // Without the option the interface stays unset, which keeps "not given" apart from interface
    // 0.
    EXPECT_FALSE(parse({"--replay", "s.pcapng"}).options.replay->interface.has_value());
}

TEST(SimOptions, BadArgumentsAreReported)
{
    // Several cases depend on the default of two modules: echo station 3 and factory prefix 9 do
    // not exist, and a third --factory without a prefix finds no module left. "--interface 1" has
    // a good value but lacks --replay.
    const std::vector<std::vector<std::string>> cases = {
        {"--modules", "0"},
        {"--modules", "65"},
        {"--modules", "x"},
        {"--modules"},
        {"--loss", "1.5"},
        {"--loss", "-0.1"},
        {"--loss", "nan"},
        {"--loss", "0.5x"},
        {"--seed", "-1"},
        {"--delay-base", "-5"},
        {"--delay-per-hop", "99999"},
        {"--auto-answer", "3"},
        {"--factory", "1,2,3"},
        {"--factory", "9:10,10,0,0,4N"},
        {"--factory", "0:10,10,0,0,4N"},
        {"--factory", "10,10,0,0,4N", "--factory", "20,10,0,0,4N", "--factory", "30,10,0,0,4N"},
        {"--state-dir="},
        {"--replay", "f", "--interface", "-1"},
        {"--replay", "f", "--interface", "x"},
        {"--interface", "1"},
        {"--bogus"},
        {"stray"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) {
            joined += a + " ";
        }
        // Only the presence of an error is checked, not its wording; the joined arguments show
        // which case failed.
        EXPECT_NE(parse(args).error, "") << joined;
    }
}

TEST(SimOptions, HelpNamesEveryOption)
{
    std::string help = UsageText();
    // This list is kept by hand, so a new option is checked only once it is added here.
    for (const char* opt : {"--modules", "--state-dir", "--factory", "--auto-answer", "--loss", "--seed",
                            "--delay-base", "--delay-per-hop", "--idle-reset", "--info", "--replay", "--speed",
                            "--expect", "--play", "--interface", "--quiet", "--help", "--version"}) {
        EXPECT_NE(help.find(opt), std::string::npos) << opt;
    }
}

// The program's own words: its version, and one module as one.
TEST(SimOptions, TheProgramPrintsItsVersionAndCountsOneModuleAsOne)
{
    // Declared before the programs that write into it, so it is destroyed after them.
    simtest::TempDir dir;
    // Runs the program to its end with its output going to a file, and returns the wait status
    // with the file's path. The status is empty if the program has not ended within 10 s, hence
    // the check before it is dereferenced.
    const auto run = [&](const std::vector<std::string>& args, const char* name) {
        const std::filesystem::path out = dir.path() / name;
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        simtest::SimProgram program(args, fd, dir.path() / "stderr");
        ::close(fd);
        return std::pair{program.waitForExit(10s), out};
    };
    const auto [version, versionOut] = run({"--version"}, "version");
    ASSERT_TRUE(version.has_value());
    EXPECT_TRUE(WIFEXITED(*version) && WEXITSTATUS(*version) == 0) << simtest::readTextFile(dir.path() / "stderr");
    EXPECT_EQ(simtest::readTextFile(versionOut), VersionText());

    const std::filesystem::path info = dir.path() / "info";
    const std::filesystem::path out = dir.path() / "one";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    simtest::SimProgram one({"--modules", "1", "--state-dir", dir.path().string(), "--info", info.string()}, fd,
                            dir.path() / "stderr");
    ::close(fd);
    // This run does not end by itself, so the test polls the output file instead of waiting for an
    // exit. The start message checked next must be in the file by the time "Stop with" appears.
    ASSERT_TRUE(
        simtest::waitFor([&] { return simtest::readTextFile(out).find("Stop with") != std::string::npos; }, 10s))
        << simtest::readTextFile(dir.path() / "stderr");
    // The comma right after "module" is what makes this fail on "1 modules,".
    EXPECT_NE(simtest::readTextFile(out).find("quorvane-sim: 1 module, EEPROM files in "), std::string::npos)
        << simtest::readTextFile(out);
}

#endif
