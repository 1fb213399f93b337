// The built quorvane-cli, run as a script runs it: its exit status and its output.
#include "cli/CliRun.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <sys/wait.h>

namespace {
using namespace clitest;

// Runs the program with the arguments (quoted by the caller) and returns exit status and
// standard output; standard error is left to the test's log.
Result RunProgram(const std::string& args)
{
    Result r;
    const std::string command = std::string(QUORVANE_CLI_PATH) + " " + args;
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
    EXPECT_EQ(simulator->settingLinesAnswered(0), 1u) << "only the read's \"$?\"";
    EXPECT_EQ(RunProgram("read --port /nonexistent/tty 2>/dev/null").code, 3);
}

} // namespace
