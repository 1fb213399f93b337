// Test helpers for the module simulator: a PC end on a simulated module's terminal, and a
// throw-away state directory for EEPROM files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

Bytes bytes(std::string_view s);
std::string text(const Bytes& b);
std::string hex(const Bytes& b);

// Waits (polling every millisecond) until pred holds or the time is up; returns pred().
bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5s);

class TempDir
{
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The PC side of a simulated module, opened as the tool opens it (O_RDWR | O_NOCTTY) and put
// into raw mode.
class PcPort
{
public:
    explicit PcPort(const std::string& path);
    ~PcPort();
    PcPort(const PcPort&) = delete;
    PcPort& operator=(const PcPort&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    void close();
    void write(const Bytes& b) const;
    void write(std::string_view s) const { write(bytes(s)); }
    // Reads until at least count bytes have come or the time is up.
    Bytes read(std::size_t count, std::chrono::milliseconds limit = 5s) const;
    // Reads until the bytes read end with tail or the time is up.
    Bytes readUntilEnd(const Bytes& tail, std::chrono::milliseconds limit = 5s) const;
    // Whatever arrives within the given time.
    Bytes readFor(std::chrono::milliseconds span) const;
    // Asks "$?" and waits for the five reply lines: afterwards the simulator has surely seen
    // this port open, so nothing sent to it is dropped as sent to a closed port.
    bool sync() const;

private:
    int m_fd = -1;
};

// The quorvane-sim program, started with arguments; standard output goes to stdoutFd (or is
// thrown away when it is -1), standard error to the file stderrFile. Killed at destruction
// if it still runs.
class SimProgram
{
public:
    SimProgram(const std::vector<std::string>& args, int stdoutFd, const std::filesystem::path& stderrFile);
    ~SimProgram();
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    pid_t pid() const { return m_pid; }
    void signal(int sig) const;
    // The wait status once the program has ended, or nothing when it still runs after limit.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);

private:
    pid_t m_pid = -1;
};

// The QUORVANE_COMn= lines of an info file, in order; empty until the file exists.
std::vector<std::string> readInfoFile(const std::filesystem::path& file);

std::string readTextFile(const std::filesystem::path& file);

} // namespace simtest
