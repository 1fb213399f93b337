/*
 * Implements the helpers that let tests run the simulator as a child process and talk to its
 * terminals. SimProgram starts the process, readInfoFile picks the terminal paths out of an info
 * file, and PcPort opens such a path and exchanges bytes over it. The waits here are bounded polls
 * that report a time-out through their result instead of throwing. A failed open or start shows
 * only in the stored descriptor or process id, which stays -1 and turns later calls into no-ops.
 */
#include "tests/support/sim_support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace simtest {

Bytes bytes(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

std::string text(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// Two upper-case digits per byte, parted by spaces: {0x0A, 0xFF} gives "0A FF".
std::string hex(const Bytes& b)
{
    std::string out;
    char buf[4];
    for (std::uint8_t v : b) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", v);
        out += buf;
    }
    return out;
}

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) {
            // One last look, since pred may have come true during the final sleep.
            return pred();
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-sim-test-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself. On failure m_path stays empty, and the
    // destructor then removes nothing.
    if (::mkdtemp(pattern.data()) != nullptr) {
        m_path = pattern;
    }
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    if (!m_path.empty()) {
        std::filesystem::remove_all(m_path, ec);
    }
}

PcPort::PcPort(const std::string& path)
{
    // O_NONBLOCK makes a full terminal answer EAGAIN, so write() can wait in poll.
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        return;
    }
    termios tio{};
    ::tcgetattr(m_fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_fd, TCSANOW, &tio);
}

PcPort::~PcPort()
{
    close();
}

void PcPort::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void PcPort::write(const Bytes& b) const
{
    std::size_t done = 0;
    while (m_fd >= 0 && done < b.size()) {
        ssize_t n = ::write(m_fd, b.data() + done, b.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

namespace {

// Gathers bytes as long as more, given everything read so far, asks for them. A time-out returns
// what has come. One read takes up to 512 bytes, so the result can run past the point where more
// would have stopped.
Bytes readWhile(int fd, const std::function<bool(const Bytes&)>& more, std::chrono::milliseconds limit)
{
    Bytes out;
    auto end = std::chrono::steady_clock::now() + limit;
    while (fd >= 0 && more(out)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        // A time-out or an interrupted poll goes back to the top, where the time left is worked
        // out afresh.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        std::uint8_t buf[512];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
        }
    }
    return out;
}

} // namespace

Bytes PcPort::read(std::size_t count, std::chrono::milliseconds limit) const
{
    return readWhile(
        m_fd, [count](const Bytes& b) { return b.size() < count; }, limit);
}

Bytes PcPort::readUntilEnd(const Bytes& tail, std::chrono::milliseconds limit) const
{
    return readWhile(
        m_fd,
        [&tail](const Bytes& b) {
            // The size test must come first: it keeps b.end() - tail.size() inside the buffer.
            return b.size() < tail.size() || !std::equal(tail.begin(), tail.end(), b.end() - tail.size());
        },
        limit);
}

Bytes PcPort::readFor(std::chrono::milliseconds span) const
{
    return readWhile(
        m_fd, [](const Bytes&) { return true; }, span);
}

// Extra bytes in the same read make the size differ from 33 and the result false, so no other
// output should be pending.
bool PcPort::sync() const
{
    write("$?\r");
    Bytes reply = read(33);
    return reply.size() == 33 && reply.back() == '\r';
}

SimProgram::SimProgram(const std::vector<std::string>& args, int stdoutFd, const std::filesystem::path& stderrFile)
{
#if defined(QUORVANE_SIM_PROGRAM)
    std::vector<std::string> all{QUORVANE_SIM_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of all, which must stay unchanged until posix_spawn
    // returns.
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program starts as from a shell: no signal blocked, the stop signals at their default.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int sig : {SIGINT, SIGTERM, SIGPIPE}) {
        sigaddset(&stopSignals, sig);
    }
    posix_spawnattr_setsigdefault(&attr, &stopSignals);
    // Without these flags the mask and the default set above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (::posix_spawn(&m_pid, all[0].c_str(), &actions, &attr, argv.data(), environ) != 0) {
        m_pid = -1;
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
#else
    (void)args;
    (void)stdoutFd;
    (void)stderrFile;
#endif
}

SimProgram::~SimProgram()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        waitForExit(10s);
    }
}

void SimProgram::signal(int sig) const
{
    if (m_pid > 0) {
        ::kill(m_pid, sig);
    }
}

// Returns the raw wait status, to be taken apart with WIFEXITED and its kin. The status can be
// collected once: a later call returns nothing at once.
std::optional<int> SimProgram::waitForExit(std::chrono::milliseconds limit)
{
    std::optional<int> result;
    waitFor(
        [&] {
            int status = 0;
            if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // Once reaped, the id may be given to another process, so signal() and the
                // destructor must no longer use it.
                m_pid = -1;
                result = status;
            }
            return result.has_value() || m_pid <= 0;
        },
        limit);
    return result;
}

std::vector<std::string> readInfoFile(const std::filesystem::path& file)
{
    std::vector<std::string> paths;
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        // n counts lines, not matches: a line that doesn't fit is skipped but uses up its number,
        // so QUORVANE_COM2= counts only on the second line.
        std::string key = "QUORVANE_COM" + std::to_string(n) + "=";
        if (line.rfind(key, 0) == 0) {
            paths.push_back(line.substr(key.size()));
        }
    }
    return paths;
}

// A file that can't be opened gives an empty string.
std::string readTextFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace simtest
