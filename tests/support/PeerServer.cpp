/*
 * Starts a server process for tests to connect to, waits until it announces its port, and kills it
 * at the end. Each object owns a temporary directory holding the server's output and, for the
 * Python scripts, a port file and an event log; polling these files is how the test learns what
 * the server does. Construction reports a failed start through m_error, and the destructor cleans
 * up whatever stage was reached.
 */
#include "tests/support/PeerServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace {
// Debian's own interpreter: python3-serial is installed for it, whatever python3 a PATH finds first.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kSocat = "/usr/bin/socat";
// Bounds the wait for the port and also each wait for a log line.
constexpr auto kStartBound = std::chrono::seconds(60);

// A file that does not exist yet reads as an empty string, which lets callers poll before the
// server has created it.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The port the server listens on once it says so: the port file of our scripts, socat's
// "listening on AF=2 127.0.0.1:PORT" in its log; 0 until then.
std::uint16_t AnnouncedPort(PeerServer::Kind kind, const std::filesystem::path& dir)
{
    if (kind == PeerServer::Kind::Socat) {
        static const std::regex listening("listening on AF=[0-9]+ [^ ]*:([0-9]+)");
        std::smatch match;
        const std::string log = ReadAll(dir / "server.log");
        return std::regex_search(log, match, listening) ? static_cast<std::uint16_t>(std::stoi(match[1])) : 0;
    }
    const std::string text = ReadAll(dir / "port");
    return text.empty() ? 0 : static_cast<std::uint16_t>(std::stoi(text));
}
} // namespace

bool PeerServer::Installed(Kind kind)
{
    switch (kind) {
    case Kind::Hostile:
        return access(kPython, X_OK) == 0;
    case Kind::Pyserial:
        return access(kPython, X_OK) == 0 &&
               std::system("/usr/bin/python3 -c 'import serial.rfc2217' >/dev/null 2>&1") == 0;
    case Kind::Socat:
        return access(kSocat, X_OK) == 0;
    }
    return false;
}

PeerServer::PeerServer(Kind kind, std::vector<std::string> args)
{
    // A writable array, since mkdtemp replaces the X's in place.
    char dir[] = "/tmp/quorvane-peer-XXXXXX";
    if (!mkdtemp(dir)) {
        m_error = "mkdtemp failed";
        return;
    }
    m_dir = dir;
    std::vector<std::string> argv;
    switch (kind) {
    case Kind::Hostile:
        argv = {kPython, SupportScript("hostile_telnet.py")};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--port-file", (m_dir / "port").string(), "--log", (m_dir / "events.log").string()});
        break;
    case Kind::Pyserial:
        // The script needs one argument, as socat does below: at(0) throws when args is empty.
        argv = {kPython, SupportScript("rfc2217_server.py"), args.at(0), "--port-file", (m_dir / "port").string(),
                "--log", (m_dir / "events.log").string()};
        break;
    case Kind::Socat:
        // A process per connection, each opening the device raw, as a terminal server would;
        // -t 0: it ends at once with its connection instead of reading the device for 0.5 s
        // more, which would take the next connection's first answer.
        argv = {kSocat,
                "-d",
                "-d",
                "-t",
                "0",
                "TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork",
                "OPEN:" + args.at(0) + ",rawer"};
        break;
    }
    // Checked after argv is filled, because the message names argv[0].
    if (!Installed(kind)) {
        m_error = argv[0] + " (or python3-serial) is not installed (scripts/setup.sh installs it)";
        return;
    }
    // These pointers lead into argv's own strings, so argv must not change until the spawn is
    // done. The closing null marks the end of the list.
    std::vector<char*> cargv;
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const std::string log = (m_dir / "server.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The actions run in the order added: stderr is duplicated after stdout has been redirected,
    // so both reach server.log. AnnouncedPort relies on that for socat, which writes its notices
    // to stderr.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // A process group of its own, so that the end kills socat's children with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own pid, which is what the destructor's
    // kill(-m_pid) addresses.
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned = posix_spawn(&m_pid, cargv[0], &actions, &attributes, cargv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        m_error = "cannot start " + argv[0];
        return;
    }
    const auto end = std::chrono::steady_clock::now() + kStartBound;
    // Each round looks for the port first, then for an early exit, then at the clock. Port 0
    // stands for "not announced yet".
    while ((m_port = AnnouncedPort(kind, m_dir)) == 0) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // waitpid has already reaped the child, so its pid may be reused; -1 keeps the
            // destructor from signalling a stranger.
            m_pid = -1;
            m_error = argv[1] + " ended at its start: " + ReadAll(log);
            return;
        }
        if (std::chrono::steady_clock::now() > end) {
            // The process is still running here, so m_pid is kept for the destructor to kill it.
            m_error = argv[1] + " does not say that it listens: " + ReadAll(log);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

PeerServer::~PeerServer()
{
    if (m_pid > 0) {
        // The negative pid signals the whole group. The waitpid after it reaps the direct child,
        // so no zombie stays behind, and the directory is removed only then.
        kill(-m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    std::error_code ignored;
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir, ignored);
}

std::string PeerServer::Url(const std::string& scheme) const
{
    return scheme + "://127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> PeerServer::LogLines() const
{
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(m_dir / "events.log"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Rereads the whole log every 5 ms and compares complete lines, not parts of them. A line written
// before the call counts as well, so waiting twice for the same text succeeds at once the second
// time. The log is read at least once before the time limit is checked.
bool PeerServer::WaitForLogLine(const std::string& line) const
{
    const auto end = std::chrono::steady_clock::now() + kStartBound;
    for (;;) {
        const auto lines = LogLines();
        if (std::find(lines.begin(), lines.end(), line) != lines.end())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string SupportScript(const std::string& name)
{
    return std::string(QUORVANE_TEST_SUPPORT_DIR) + "/" + name;
}
