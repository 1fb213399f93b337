// Debian's ser2net, started by a test with a configuration of its own: one RFC 2217 and one
// raw TCP accepter on free local ports, both serving one device path (a pseudo-terminal of
// the test's or of the simulator's). Killed at destruction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>

class Ser2net
{
public:
    // Starts ser2net and waits until both accepters take connections. Started() says
    // whether that worked; Error() why not. With kickOldUser a new client of the RFC 2217
    // accepter takes the device from the one before (ser2net's kickolduser), instead of
    // being told "Port already in use".
    explicit Ser2net(const std::string& devicePath, bool kickOldUser = false);
    ~Ser2net();
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    static bool Installed();

    bool Started() const { return m_pid > 0 && m_error.empty(); }
    const std::string& Error() const { return m_error; }
    std::uint16_t Rfc2217Port() const { return m_rfc2217Port; }
    std::uint16_t RawPort() const { return m_rawPort; }
    std::string Rfc2217Url() const { return "rfc2217://127.0.0.1:" + std::to_string(m_rfc2217Port); }
    std::string RawUrl() const { return "tcp://127.0.0.1:" + std::to_string(m_rawPort); }

    // Waits until the server holds the device no longer. ser2net gives the device to one
    // connection at a time and lets go of it a moment after that connection closed; a
    // connection made meanwhile is told "Port already in use" and closed.
    bool WaitUntilDeviceFree() const;

    // The server dies (as a device server that loses power): every connection ends.
    void Kill();
    // Starts again on the same ports and waits until they take connections.
    bool Restart();

private:
    bool Start();

    std::string m_device;
    std::filesystem::path m_dir;
    std::uint16_t m_rfc2217Port = 0;
    std::uint16_t m_rawPort = 0;
    pid_t m_pid = -1;
    std::string m_error;
};

// A free TCP port on 127.0.0.1 (the kernel's choice; free when asked).
std::uint16_t FreeLocalPort();
// A socket listening on 127.0.0.1 at a port of the kernel's choice (port; 0 on failure).
int ListenOnLoopback(std::uint16_t& port);

// A server on 127.0.0.1 that takes connections (the kernel completes them without an
// accept) and never says a word.
class SilentServer
{
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::uint16_t Port() const { return m_port; }

private:
    std::uint16_t m_port = 0; // before m_fd, whose making sets it
    int m_fd = -1;
};
