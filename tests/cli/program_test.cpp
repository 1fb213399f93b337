// The built quorvane-cli, run as a script runs it: its exit status and its output.
#include "cli/JUnitReport.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/CliRun.h"
#include "tests/support/PtyPair.h"

#include <QXmlStreamReader>
#include <nlohmann/json.hpp>

#include <filesystem>

#include <cstdio>
#include <sys/wait.h>

namespace {
using namespace clitest;
namespace fs = std::filesystem;

// Runs the program with the arguments (quoted by the caller) and returns exit status and
// standard output; standard error is left to the test's log.
Result RunProgram(const std::string& args)
{
    Result r;
    const std::string command = std::string(clitest::CliProgramPath()) + " " + args;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        r.out.append(buf, n);
    const int status = pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

using CliProgram = SimulatorTest;

TEST_F(CliProgram, ReadsTheModuleAndRefusesBadValues)
{
    const Result read = RunProgram("read --port COM1 --json");
    ASSERT_EQ(read.code, 0);
    EXPECT_EQ(nlohmann::json::parse(read.out)["id"], 10);

    EXPECT_EQ(RunProgram("write --port COM1 --id 256 2>/dev/null").code, 2);
    EXPECT_EQ(simulator->SettingLinesAnswered(0), 1u) << "only the read's \"$?\"";
    EXPECT_EQ(RunProgram("read --port /nonexistent/tty 2>/dev/null").code, 3);
}

// What the program says about a mistake, as a script sees it: the exit code, and standard
// error with every line of the program's own name (also the serial layer's line about a port
// that cannot be opened), naming the mistake once.
TEST(CliMessages, MistakesAreNamedOnceUnderTheProgramsName)
{
    const std::string help = "Run with --help for more information.\n";
    const std::string commands = "; commands: ports, read, write, profile, monitor, linktest, send\n";
    struct Case
    {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"bogus"}, 2, "", "quorvane-cli: unknown command \"bogus\"" + commands + help},
        {{}, 2, "", "quorvane-cli: a command is required" + commands + help},
        {{"profile", "bogus"},
         2,
         "",
         "quorvane-cli: unknown profile command \"bogus\"; commands: save, apply, diff\n" + help},
        {{"profile"}, 2, "", "quorvane-cli: profile needs a command; commands: save, apply, diff\n" + help},
        {{"profile", "--port", "COM1"},
         2,
         "",
         "quorvane-cli: profile needs a command before \"--port\"; commands: save, apply, diff\n" + help},
        {{"--version"}, 0, "quorvane-cli " QUORVANE_VERSION "\n", ""},
        {{"linktest", "--port", "COM1", "--receive", "--count", "3"},
         2,
         "",
         "quorvane-cli: linktest --receive takes --duration S, not --count (the number of packets to send)\n" + help},
        {{"linktest", "--port", "COM1", "--receive"},
         2,
         "",
         "quorvane-cli: linktest --receive needs --duration S\n" + help},
        {{"monitor", "--port", "COM1", "--timeout-ms", "5"},
         2,
         "",
         "quorvane-cli: The following arguments were not expected: --timeout-ms 5\n" + help},
        {{"read", "--port", "/nonexistent/tty"},
         3,
         "",
         "quorvane-cli: cannot open /nonexistent/tty: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        CliProcess program(c.args);
        EXPECT_EQ(program.Wait(), c.code) << ::testing::PrintToString(c.args);
        EXPECT_EQ(program.Out(), c.out) << ::testing::PrintToString(c.args);
        EXPECT_EQ(program.Err(), c.err) << ::testing::PrintToString(c.args);
    }
}

// Device paths may hold any bytes; the JSON and the JUnit XML stay well-formed UTF-8, with
// what is not UTF-8 as U+FFFD and what XML cannot carry replaced or as a reference.
TEST(CliText, PathsThatAreNotUtf8MakeSoundJsonAndXml)
{
    const std::string odd = "tty\xff\xc0\x80<&\"\x01\r";
    const std::string shown = "tty\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD<&\"?\r";
    simtest::TempDir dir;
    PtyPair pty;
    const fs::path link = dir.path() / odd;
    fs::create_symlink(pty.SlavePath(), link);
    setenv("QUORVANE_COM2", link.c_str(), 1);

    CliProcess ports({"ports", "--json"});
    ASSERT_EQ(ports.Wait(), 0) << ports.Err();
    const auto doc = nlohmann::json::parse(ports.Out());
    const std::string path = doc["ports"][1]["path"];
    EXPECT_NE(path.find("tty\xEF\xBF\xBD"), std::string::npos) << path;
    EXPECT_TRUE(path.ends_with("<&\"\x01\r")) << path;
    EXPECT_EQ(doc["ports"][1]["exists"], true);

    const std::string junit = (dir.path() / "report.xml").string();
    CliProcess receive({"linktest", "--receive", "--port", link.string(), "--duration", "1", "--junit", junit});
    EXPECT_EQ(receive.Wait(), 4) << receive.Err();
    QXmlStreamReader xml(QByteArray::fromStdString(simtest::readTextFile(junit)));
    QString className;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QStringLiteral("testcase"))
            className = xml.attributes().value("classname").toString();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(className.toStdString(), "linktest.receive." + (dir.path() / shown).string());
    unsetenv("QUORVANE_COM2");
}

std::string Replaced(int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += "\xEF\xBF\xBD"; // U+FFFD
    return out;
}

TEST(CliText, XmlEscapeKeepsXmlWellFormed)
{
    struct Case
    {
        std::string in;
        std::string attribute;
        std::string content;
    };
    const Case cases[] = {
        {"a<b>&\"'", "a&lt;b&gt;&amp;&quot;&apos;", "a&lt;b&gt;&amp;&quot;&apos;"},
        {"tab\tLF\nCR\r", "tab&#9;LF&#10;CR&#13;", "tab\tLF\nCR&#13;"},
        {std::string("nul\0bel\x07", 8), "nul?bel?", "nul?bel?"},
        {"\xEA\xB0\x80 \xF0\x9F\x93\xA1", "\xEA\xB0\x80 \xF0\x9F\x93\xA1", "\xEA\xB0\x80 \xF0\x9F\x93\xA1"},
        {"cut \xEA\xB0", "cut " + Replaced(2), "cut " + Replaced(2)}, // a sequence cut short
        {"\xED\xA0\x80", Replaced(3), Replaced(3)},                   // a surrogate
        {"\xC0\xAF", Replaced(2), Replaced(2)},                       // an overlong '/'
        {"\xEF\xBF\xBF", "?", "?"},                                   // U+FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::XmlEscape(c.in), c.attribute) << c.in;
        EXPECT_EQ(cli::XmlEscape(c.in, false), c.content) << c.in;
    }
}

} // namespace
