// quorvane as a program: --help prints a usage without a display, and a start without a
// display ends with a message and a failure status instead of Qt's abort.
#include "app/CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {
// An environment held in a map and called like getenv: null for a name that is not set, an empty
// string for one set to nothing. The cases thus don't depend on where the tests run. The returned
// pointer belongs to the map and lasts only as long as the entry is left unchanged.
struct Env
{
    std::map<std::string, std::string> vars;
    const char* operator()(const char* name) const
    {
        const auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    }
};

struct DisplayCase
{
    const char* name;
    std::vector<const char*> args; // after the program's name
    Env env;
    // True when MissingDisplay must return an empty string, that is, when it finds nothing
    // missing.
    bool display;
};

TEST(AppCommandLine, ADisplayIsAServerOrAPlatformThatNeedsNone)
{
    // The rows also fix precedence and parsing: a -platform option beats QT_QPA_PLATFORM, options
    // after a colon don't hide the platform's name, and an empty DISPLAY counts as none.
    const DisplayCase cases[] = {
        {"nothing set", {}, {}, false},
        {"X", {}, {{{"DISPLAY", ":0"}}}, true},
        {"Wayland", {}, {{{"WAYLAND_DISPLAY", "wayland-0"}}}, true},
        {"empty DISPLAY", {}, {{{"DISPLAY", ""}}}, false},
        {"offscreen", {}, {{{"QT_QPA_PLATFORM", "offscreen"}}}, true},
        {"minimal with options", {}, {{{"QT_QPA_PLATFORM", "minimal:enable_fonts"}}}, true},
        {"a list ending in offscreen", {}, {{{"QT_QPA_PLATFORM", "wayland;offscreen"}}}, true},
        {"xcb without a server", {}, {{{"QT_QPA_PLATFORM", "xcb"}}}, false},
        {"-platform offscreen", {"-platform", "offscreen"}, {}, true},
        {"-platform xcb over offscreen", {"-platform", "xcb"}, {{{"QT_QPA_PLATFORM", "offscreen"}}}, false},
        {"-platform without its name", {"-platform"}, {}, false},
    };
    for (const DisplayCase& c : cases) {
        // Unlike the argv of main, this array has no null after its last entry, so the count is
        // the only bound. The row with a bare "-platform" relies on that.
        std::vector<const char*> argv{"quorvane"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const std::string missing = MissingDisplay(static_cast<int>(argv.size()), argv.data(), c.env);
        EXPECT_EQ(missing.empty(), c.display) << c.name << ": " << missing;
    }
}

TEST(AppCommandLine, VersionAndArgumentsItDoesNotKnowAreAnsweredBeforeTheWindow)
{
    struct Case
    {
        std::vector<const char*> args;
        std::optional<int> status; // nothing: the window starts
        std::string out;
        std::string err;
    };
    const std::string tryHelp = "Try 'quorvane --help'.\n";
    // --version and --help win over an unknown option, even one that stands before them. A mistake
    // gives status 2 and writes to err only, while Qt's own options with their values pass through
    // to the window.
    const Case cases[] = {
        {{}, std::nullopt, "", ""},
        {{"-platform", "offscreen", "-style=Fusion", "--reverse"}, std::nullopt, "", ""},
        {{"--version"}, 0, std::string("quorvane ") + QUORVANE_VERSION + "\n", ""},
        {{"--version", "--bogus"}, 0, std::string("quorvane ") + QUORVANE_VERSION + "\n", ""},
        {{"--bogus", "--help"}, 0, UsageText(), ""},
        {{"--bogus"}, 2, "", "quorvane: unknown option --bogus\n" + tryHelp},
        {{"-platform", "offscreen", "-x"}, 2, "", "quorvane: unknown option -x\n" + tryHelp},
        {{"-style"}, 2, "", "quorvane: -style needs a value\n" + tryHelp},
        {{"notes.txt"},
         2,
         "",
         "quorvane: unexpected argument \"notes.txt\" (the program takes options only)\n" + tryHelp},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"quorvane"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto answer = EarlyAnswer(static_cast<int>(argv.size()), argv.data());
        const std::string name = ::testing::PrintToString(c.args);
        // Fatal on purpose: once both sides agree, a present answer means c.status can be
        // dereferenced below.
        ASSERT_EQ(answer.has_value(), c.status.has_value()) << name;
        if (!answer)
            continue;
        EXPECT_EQ(answer->status, *c.status) << name;
        EXPECT_EQ(answer->out, c.out) << name;
        EXPECT_EQ(answer->err, c.err) << name;
    }
}

#if defined(QUORVANE_PROGRAM)
// The two streams are kept apart so that a test can require one of them to be empty.
struct Outcome
{
    bool crashed = false;
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built program without any display in its environment.
Outcome RunWithoutDisplay(const QStringList& args, const QString& platform = {})
{
    // Starts from the full environment and takes out only the display variables, so whatever else
    // the program needs to start, such as library paths, stays.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    if (!platform.isEmpty())
        env.insert("QT_QPA_PLATFORM", platform);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QUORVANE_PROGRAM, args);
    Outcome o;
    // Generous: only keeps a program that opened its window from hanging the test.
    if (!process.waitForFinished(60000)) {
        // The second wait lets the killed process end before its status is read. ADD_FAILURE does
        // not return, so the outcome is still filled in, with crashed set by the kill.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "still running after 60 s";
    }
    // The exit code has a meaning only after a normal exit, so look at crashed before status.
    o.crashed = process.exitStatus() == QProcess::CrashExit;
    o.status = process.exitCode();
    o.out = process.readAllStandardOutput().toStdString();
    o.err = process.readAllStandardError().toStdString();
    return o;
}

TEST(AppProgram, HelpPrintsTheUsageWithoutADisplay)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const Outcome o = RunWithoutDisplay({option});
        ASSERT_FALSE(o.crashed) << o.err;
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(o.out.starts_with("Usage: quorvane")) << o.out;
        for (const char* part : {"Ostrel", "QUORVANE_COM1", "quorvane(1)", "docs/"})
            EXPECT_NE(o.out.find(part), std::string::npos) << part;
        EXPECT_EQ(o.err, "");
    }
}

// With a display the window would start: --version and a mistake are answered first.
TEST(AppProgram, VersionAndAMistakeAreAnsweredWithoutTheWindow)
{
    const Outcome version = RunWithoutDisplay({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("quorvane ") + QUORVANE_VERSION + "\n");
    // With the offscreen platform a display is not what is missing, so status 2 can come only from
    // the argument; a missing display gives 1.
    const Outcome mistake = RunWithoutDisplay({"--bogus"}, QStringLiteral("offscreen"));
    ASSERT_FALSE(mistake.crashed) << mistake.err;
    EXPECT_EQ(mistake.status, 2);
    EXPECT_NE(mistake.err.find("unknown option --bogus"), std::string::npos) << mistake.err;
}

TEST(AppProgram, NoDisplayIsSaidAndFailsWithoutAnAbort)
{
    // The empty string leaves QT_QPA_PLATFORM unset; "xcb" names a platform that needs a server
    // which is not there. Both must end the same way.
    for (const QString& platform : {QString(), QStringLiteral("xcb")}) {
        SCOPED_TRACE(platform.toStdString());
        const Outcome o = RunWithoutDisplay({}, platform);
        // An abort ends the process by a signal, which QProcess reports as a crash.
        ASSERT_FALSE(o.crashed) << o.err;
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("no display"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("DISPLAY"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}
#endif
} // namespace
