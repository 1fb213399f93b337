// Servers that a network test talks to, started by the test on loopback with a port the
// kernel picks, and killed (with every connection they hold) at destruction:
// - Hostile: tests/support/hostile_telnet.py in one of its modes (its own documentation
//   lists them), with an event log the test can read;
// - Pyserial: pyserial's RFC 2217 server side (tests/support/rfc2217_server.py, shaped as
//   pyserial's example server) in front of a device;
// - Socat: socat as a raw TCP server in front of a device, a process per connection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

class PeerServer
{
public:
    enum class Kind { Hostile, Pyserial, Socat };

    // Hostile: args are the mode and its options; Pyserial and Socat: the device path.
    // Waits until the server listens; Started() says whether it did, Error() why not.
    PeerServer(Kind kind, std::vector<std::string> args);
    ~PeerServer();
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    // Whether the programs a kind needs are installed (python3-serial, socat).
    static bool Installed(Kind kind);

    bool Started() const { return m_port != 0; }
    const std::string& Error() const { return m_error; }
    std::uint16_t Port() const { return m_port; }
    // "rfc2217://127.0.0.1:PORT" or "tcp://127.0.0.1:PORT" (scheme without "://").
    std::string Url(const std::string& scheme) const;

    // Hostile: the event log so far ("accept 1", "recv WILL 44", ...); Pyserial: "accepting
    // N" each time it is back in accept after N clients. And a wait of at most 60 s until
    // it holds a line.
    std::vector<std::string> LogLines() const;
    bool WaitForLogLine(const std::string& line) const;

private:
    std::filesystem::path m_dir;
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
    std::string m_error;
};

// The path of a script beside this file (tests/support).
std::string SupportScript(const std::string& name);
