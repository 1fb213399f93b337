// A serial port behind a network serial server (ser2net, an industrial device server): the
// same calls as SerialPort over a TCP connection, so that the dialog and quorvane-cli take
// rfc2217:// and tcp:// wherever they take a device path.
//
// Principles of operation
// - rfc2217://: Telnet (binary both ways) with the COM-PORT-OPTION. Line settings go out as
//   SET-BAUDRATE, SET-DATASIZE, SET-PARITY and SET-STOPSIZE and each answer is checked; the
//   modem lines as SET-CONTROL; purges as PURGE-DATA. Every IAC in the data is doubled on
//   the way out and undoubled on the way in.
// - tcp://: raw bytes. Nothing but data travels: line settings, modem lines and purges of
//   the far device are the server's; SetLine and SetModemLines succeed without a word on
//   the wire, and the port says so once (Notes).
// - Every network wait is bounded (Timeouts): the name lookup, the connection, the server's
//   agreement to the COM-PORT-OPTION and each answer. A server that does not answer a
//   request in time (ser2net on a pseudo-terminal does not answer SET-CONTROL) is noted
//   once per kind of request and the session goes on; an answer with another value than
//   the one asked for is a refusal (BadSetting).
// - A connection that ends or fails (the server stopped, the network gone) is a hang-up,
//   sticky until Close, exactly as a serial device that went away.
// - One thread may read or wait while another writes, sets or purges: whoever reads the
//   socket (a reader in Read, or a setting call waiting for its answer) decodes what came
//   and hands data and answers to the others.
//
// Failure contracts: as SerialPort (a PortStatus per call; a call on a closed port fails
// with NotOpen and changes nothing). Open on failure leaves the port closed with no socket.
#pragma once

#include "port/NetworkAddress.h"
#include "port/Port.h"
#include "port/PortError.h"
#include "port/Telnet.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace port {

class NetworkPort final : public Port
{
public:
    struct Timeouts
    {
        int connectMs = 5000; // the name lookup and the connection, each
        int answerMs = 500;   // the server's agreement to the option, and each answer
        int writeMs = 5000;   // a write that the network does not take
    };

    NetworkPort() = default;
    explicit NetworkPort(Timeouts timeouts) : m_timeouts(timeouts) {}
    ~NetworkPort() override;
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    // Connects to the server a URL names (rfc2217://HOST:PORT or tcp://HOST:PORT), and for
    // rfc2217:// offers binary mode and the COM-PORT-OPTION and waits for the server to take
    // the option. Failures: BadSetting (a malformed URL, with ParseNetworkAddress's reason),
    // NotFound ("cannot resolve HOST: ...", or nobody serving there: "connect HOST:PORT:
    // Connection refused"), TimedOut ("no connection to HOST:PORT within 5 s", "URL does not
    // speak RFC 2217: no answer to the COM-PORT-OPTION within 1 s"), HungUp (the server
    // closed at once), BadSetting (the server refused the option).
    PortStatus Open(std::string_view url) override;
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    int Fd() const override { return m_fd; }
    const std::string& Path() const override { return m_path; }
    bool HungUp() const override { return m_hungUp.load(); }
    bool OverNetwork() const override { return true; }
    bool Rfc2217() const { return m_address.kind == NetworkAddress::Kind::Rfc2217; }

    // rfc2217://: the four settings, each answered or noted; BadSetting when the server
    // answers another value ("the server refused SET-PARITY even: it answered SET-PARITY
    // none"). The flow-control fields do not travel. tcp://: succeeds, noted once.
    PortStatus SetLine(const LineSettings& settings) override;
    // The settings last asked for (the far line's own cannot be read back here).
    PortStatus GetLine(LineSettings& settings) const override;
    PortStatus SetModemLines(unsigned lines, bool raised) override;
    // The lines last asked for (the far end's cannot be read back).
    PortStatus GetModemLines(unsigned& lines) const override;

    ReadResult ReadAvailable(std::span<std::uint8_t> buffer) override;
    ReadResult Read(std::span<std::uint8_t> buffer, int timeoutMs) override;
    Readiness Wait(int timeoutMs, int wakeFd = -1, bool forInput = true, PortStatus* failure = nullptr) override;
    // A timeoutMs of -1 is bounded by Timeouts::writeMs all the same.
    WriteResult WriteAll(std::span<const std::uint8_t> bytes, int timeoutMs = -1) override;
    // Waits (bounded by writeMs) until the kernel has sent everything written.
    PortStatus Drain() override;
    // rfc2217://: PURGE-DATA for the far queues; both kinds: the bytes received here and
    // not yet read are dropped for input.
    PortStatus Purge(bool input, bool output) override;
    PortStatus InputQueued(std::size_t& count) const override;
    // What the kernel has not sent yet (SIOCOUTQ).
    PortStatus OutputQueued(std::size_t& count) const override;

    // Things the operator should hear once per connection (a request the server does not
    // answer, settings that cannot travel over tcp://), taken from the port.
    std::vector<std::string> TakeNotes() override;

private:
    struct Pending
    {
        std::uint8_t command = 0;
        bool answered = false;
        std::vector<std::uint8_t> answer;
    };

    PortStatus Connect();
    PortStatus Negotiate();
    // Reads the socket once (waiting up to timeoutMs) and decodes it. Caller holds m_readLock.
    PortStatus Pump(int timeoutMs);
    void OnControl(const telnet::Input& input);
    // Sends all of bytes under the write lock, waiting for room up to boundMs in all; sent
    // says how many went out. TimedOut, or HungUp (noted) when the connection failed.
    PortStatus SendAll(std::span<const std::uint8_t> bytes, int boundMs, std::size_t& sent);
    // SendAll within Timeouts::writeMs, for negotiation and requests: what fails is dropped.
    void SendRaw(std::span<const std::uint8_t> bytes);
    // Sends request and waits for its answer; "" when agreed or noted, else the refusal.
    PortStatus Ask(const std::vector<std::uint8_t>& wire, std::uint8_t command, const std::string& what,
                   const std::vector<std::uint8_t>& value);
    void Note(const std::string& key, const std::string& text);
    PortStatus HangUp(PortStatus status);
    // NotOpen, the hang-up's own status, or Ok: the preamble of every call on the line.
    PortStatus Usable() const;
    std::size_t TakeData(std::span<std::uint8_t> buffer);

    Timeouts m_timeouts;
    NetworkAddress m_address;
    std::string m_path;
    int m_fd = -1;
    std::atomic<bool> m_hungUp{false};
    PortStatus m_hangUpStatus;
    LineSettings m_line;
    unsigned m_lines = 0; // the modem lines last asked for

    std::mutex m_readLock;      // held by whoever reads and decodes the socket
    std::mutex m_writeLock;     // one writer on the socket at a time (data and negotiation)
    mutable std::mutex m_state; // guards everything below
    std::condition_variable m_changed;
    telnet::Decoder m_decoder;
    std::deque<std::uint8_t> m_data; // decoded, not yet read
    std::vector<Pending> m_pending;
    std::array<bool, 256> m_will{}; // options we said WILL to and the server agreed
    std::array<bool, 256> m_do{};   // options we said DO to
    bool m_comPortAgreed = false;
    bool m_comPortRefused = false;
    std::vector<std::string> m_notes;
    std::vector<std::string> m_noted;    // keys already noted
    std::vector<std::uint8_t> m_silent;  // commands the server left unanswered
    std::vector<std::uint8_t> m_replies; // negotiation answers to send, made while decoding
};

} // namespace port
