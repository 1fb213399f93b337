// tests/support/hostile_telnet.py started by a test in one of its modes, on 127.0.0.1: the
// port it listens on once it does, killed at destruction.
#pragma once

#include "cli/CliProcess.h"
#include "support/sim_support.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace clitest {

// Runs the script as a forked child and learns its port through a file: the constructor passes a
// path in m_dir after the caller's arguments, then polls it until a port number appears, which
// Rfc2217Url puts in its URL.
class HostileServer
{
public:
    explicit HostileServer(std::vector<std::string> args)
    {
        const std::string portFile = (m_dir.path() / "port").string();
        std::vector<std::string> all{"python3", HostileTelnetPath()};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--port-file", portFile});
        std::vector<char*> argv;
        // These pointers lead into the strings of all, which must not change before the exec.
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            execvp(argv[0], argv.data());
            // Reached only if execvp failed; the child must not return into the test's code.
            _exit(127);
        }
        EXPECT_TRUE(simtest::waitFor(
            [&] {
                // Opened afresh at each poll: a file still missing or empty fails the read and is
                // tried again.
                std::ifstream in(portFile);
                return static_cast<bool>(in >> m_port) && m_port != 0;
            },
            std::chrono::seconds(10)))
            << "hostile_telnet.py did not listen";
    }
    ~HostileServer()
    {
        // After a failed fork m_pid is -1, and kill(-1) would signal every process the user may
        // signal.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    std::string Rfc2217Url() const { return "rfc2217://127.0.0.1:" + std::to_string(m_port); }

private:
    simtest::TempDir m_dir;
    pid_t m_pid = -1;
    unsigned m_port = 0;
};

} // namespace clitest
