/*
 * Runs a real ser2net as a child process for tests and hands out loopback ports. The Ser2net
 * constructor makes a temporary directory, picks two ports and writes the configuration, then
 * Start() spawns the program and polls until both ports listen. Kill() and Restart() reuse that
 * directory and those ports, so URLs handed out earlier stay valid. m_pid and m_error together
 * carry the state: a positive pid is a child still to be killed and reaped, and Started() also
 * needs an empty error.
 */
#include "tests/support/Ser2net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace {
constexpr const char* kProgram = "/usr/sbin/ser2net";

// Whether something listens on 127.0.0.1:port, read from the kernel's table rather than
// by connecting: a connection would make ser2net open the device, and the next client
// would find it "in use" until ser2net has noticed the probe's close.
bool Listening(std::uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A") // TCP_LISTEN
            return true;
    }
    return false;
}
} // namespace

std::uint16_t FreeLocalPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    std::uint16_t port = 0;
    // sin_port is still 0 here, which makes the kernel choose a port; getsockname then reads back
    // which one.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    // Closing gives the port up again, so that another process can bind it.
    close(fd);
    return port;
}

int ListenOnLoopback(std::uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 4) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    // The socket stays open and belongs to the caller, even when port is 0.
    return fd;
}

SilentServer::SilentServer() : m_fd(ListenOnLoopback(m_port))
{
}

SilentServer::~SilentServer()
{
    close(m_fd);
}

bool Ser2net::Installed()
{
    return access(kProgram, X_OK) == 0;
}

Ser2net::Ser2net(const std::string& devicePath, bool kickOldUser) : m_device(devicePath)
{
    // A writable array, because mkdtemp replaces the XXXXXX in place.
    char dir[] = "/tmp/quorvane-ser2net-XXXXXX";
    if (!mkdtemp(dir)) {
        m_error = "mkdtemp failed";
        return;
    }
    m_dir = dir;
    m_rfc2217Port = FreeLocalPort();
    m_rawPort = FreeLocalPort();
    // ser2net's own form: the line settings given here are the device's until a client
    // sets its own; "local" because a pseudo-terminal has no modem lines to watch.
    const char* options = kickOldUser ? "  options:\n    kickolduser: true\n" : "";
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before Start() has ser2net read it. The options go under the RFC 2217
    // connection alone.
    std::ofstream(m_dir / "ser2net.yaml") << "%YAML 1.1\n---\n"
                                          << "connection: &rfc2217\n"
                                          << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << m_rfc2217Port << "\n"
                                          << "  connector: serialdev," << m_device << ",9600n81,local\n"
                                          << options << "connection: &raw\n"
                                          << "  accepter: tcp,127.0.0.1," << m_rawPort << "\n"
                                          << "  connector: serialdev," << m_device << ",9600n81,local\n";
    Start();
}

Ser2net::~Ser2net()
{
    Kill();
    std::error_code ignored;
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir, ignored);
}

bool Ser2net::Start()
{
    if (!Installed()) {
        m_error = std::string(kProgram) + " is not installed (scripts/setup.sh installs it)";
        return false;
    }
    const std::string config = (m_dir / "ser2net.yaml").string();
    const std::string pidFile = (m_dir / "ser2net.pid").string();
    const std::string log = (m_dir / "ser2net.log").string();
    // -n: stay in the foreground, so that the test holds the process; -u: no UUCP lock files.
    std::vector<std::string> args{kProgram, "-n", "-u", "-P", pidFile, "-c", config};
    // argv points into the strings of args, so args must stay unchanged until the spawn; the list
    // ends with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Appending keeps the output of earlier runs in the log across Restart().
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Must follow the opening of stdout, since stderr becomes a copy of it.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = posix_spawn(&m_pid, kProgram, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        m_error = "cannot start ser2net";
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(Listening(m_rfc2217Port) && Listening(m_rawPort))) {
        int status = 0;
        // A child that has ended is reaped here, so its pid is forgotten: Kill() must not signal a
        // number the kernel may give to another process.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = "ser2net ended at its start; see " + log;
            return false;
        }
        if (std::chrono::steady_clock::now() > end) {
            // The child still runs and m_pid keeps it, so that Kill() can end it; the error alone
            // makes Started() false.
            m_error = "ser2net does not listen on its ports";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Drops the message of an earlier failed start, which would keep Started() false.
    m_error.clear();
    return true;
}

bool Ser2net::WaitUntilDeviceFree() const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::filesystem::path fds = "/proc/" + std::to_string(m_pid) + "/fd";
    for (;;) {
        bool held = false;
        std::error_code ec;
        // If the directory cannot be opened, as when no server runs, the loop has no entries and
        // the device counts as free.
        for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
            std::error_code linkError;
            // Compares the link's text with m_device, so the device path must be spelled as the
            // kernel spells it, such as /dev/pts/3, and not be a symbolic link to it. A descriptor
            // closed meanwhile gives an empty path, which does not match.
            held = held || std::filesystem::read_symlink(entry.path(), linkError) == m_device;
        }
        if (!held)
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Ser2net::Kill()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    int status = 0;
    // Waits for the actual end, by which time the kernel has closed the child's descriptors and
    // its ports can be bound again.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

bool Ser2net::Restart()
{
    Kill();
    return Start();
}
