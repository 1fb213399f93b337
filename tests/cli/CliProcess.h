// The built quorvane-cli as a child process that a test can signal: its arguments without a
// shell, standard output and error through pipes (read when it ends; a few KB at most), and
// optionally a file-size limit of 0 bytes (every write to a file fails with EFBIG, as on a
// full disk). Once it ended, its peak resident memory as the kernel counted it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace clitest {

// The built quorvane-cli (tests/cli/CliPath.cpp).
const char* CliProgramPath();

class CliProcess
{
public:
    // noFileWrites: RLIMIT_FSIZE 0, SIGXFSZ ignored. launcher: a program (absolute path) and
    // its arguments that run the CLI and its arguments, e.g. in a namespace of its own.
    explicit CliProcess(const std::vector<std::string>& args, bool noFileWrites = false,
                        const std::vector<std::string>& launcher = {})
    {
        std::vector<std::string> all = launcher;
        all.push_back(CliProgramPath());
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2], err[2];
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        m_pid = fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            if (noFileWrites) {
                signal(SIGXFSZ, SIG_IGN);
                const rlimit none{0, 0};
                setrlimit(RLIMIT_FSIZE, &none);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        m_outFd = out[0];
        m_errFd = err[0];
        EXPECT_GT(m_pid, 0);
    }
    ~CliProcess()
    {
        if (m_pid > 0 && !m_code) {
            kill(m_pid, SIGKILL);
            Wait();
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void Signal(int sig) const { kill(m_pid, sig); }
    bool Running() const
    {
        siginfo_t info{};
        return !m_code && waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }
    // The exit status, or 128 + the signal that ended it.
    int Wait()
    {
        if (!m_code) {
            m_out = Drain(m_outFd);
            m_err = Drain(m_errFd);
            int status = 0;
            rusage usage{};
            wait4(m_pid, &status, 0, &usage);
            m_peakKb = usage.ru_maxrss;
            m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return *m_code;
    }
    // Wait, for a process that ends by itself within bound; one still running then is
    // killed (and Wait gives 128 + SIGKILL) and Ended() is false. The bound only keeps a
    // broken command from holding the test: it is no claim about speed.
    int WaitWithin(std::chrono::milliseconds bound)
    {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (Running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_ended = !Running();
        if (!m_ended)
            Signal(SIGKILL);
        return Wait();
    }
    bool Ended() const { return m_ended; }
    // Once Wait returned.
    const std::string& Out() const { return m_out; }
    const std::string& Err() const { return m_err; }
    long PeakRssKb() const { return m_peakKb; }

private:
    static std::string Drain(int fd)
    {
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                text.append(buf, static_cast<size_t>(n));
        close(fd);
        return text;
    }

    pid_t m_pid = -1;
    int m_outFd = -1, m_errFd = -1;
    std::string m_out, m_err;
    std::optional<int> m_code;
    bool m_ended = false;
    long m_peakKb = 0;
};

} // namespace clitest
