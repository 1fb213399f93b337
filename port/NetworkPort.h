// A serial port behind a network serial server (ser2net, an industrial device server): the
// same calls as SerialPort over a TCP connection, so that the dialog and quorvane-cli take
// rfc2217:// and tcp:// wherever they take a device path.
//
// Principles of operation
// - rfc2217://: Telnet (binary both ways) with the COM-PORT-OPTION. Line settings go out as
//   SET-BAUDRATE, SET-DATASIZE, SET-PARITY and SET-STOPSIZE and each answer is checked; the
//   modem lines as SET-CONTROL; purges as PURGE-DATA. Every IAC in the data is doubled on
//   the way out and undoubled on the way in. Options are negotiated as RFC 1143 keeps them
//   (telnet::Options): a refusal of our offer is taken, never answered.
// - tcp://: raw bytes. Nothing but data travels: line settings, modem lines and purges of
//   the far device are the server's; SetLine and SetModemLines succeed without a word on
//   the wire, and the port says so once (TakeNotes).
// - One owner of the socket: a small I/O thread per open port does the lookup, the
//   connection and the negotiation, reads and decodes everything that arrives, and sends
//   what the calls queue. No call reads or writes the socket: each waits on the I/O
//   thread's state, with a deadline in wall-clock time that no traffic extends (control
//   bytes, notifications, an SB without end, data nobody reads).
// - Bounded memory: received data nobody has read yet is held up to 64 kB (the size of a
//   serial driver's queue); beyond it, it is dropped, counted (Dropped) and said once, as
//   an overrun. The answers to the server's negotiation wait in a queue of 1024 at most
//   (beyond, dropped, said once); the requests of the calls in one of 4096 (beyond, not
//   sent, said once); a write waits for its own bytes to be taken.
// - Every network wait is bounded (Timeouts): the name lookup and the connection 5 s each,
//   the server's agreement to the COM-PORT-OPTION 3 s, each answer to a line setting 500 ms.
//   SET-CONTROL and PURGE-DATA are not waited for: their answers are checked when they come.
// - A connection that ends or fails (the server stopped, the network gone) is a hang-up,
//   sticky until Close, exactly as a serial device that went away; text the server sent
//   just before it closed ("Port already in use") is quoted in the hang-up's status.
//
// Failure contracts: as SerialPort (a PortStatus per call; a call on a closed port fails
// with NotOpen and changes nothing). Open on failure leaves the port closed with no socket.
#pragma once

#include "port/InputQueue.h"
#include "port/NetworkAddress.h"
#include "port/Port.h"
#include "port/PortError.h"
#include "port/Telnet.h"
#include "port/TelnetOptions.h"

#include "port/ComPortControl.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace port {

class NetworkPort final : public Port
{
public:
    struct Timeouts
    {
        int connectMs = 5000; // the name lookup and the connection, each
        int answerMs = 500;   // each answer to a line setting
        int writeMs = 5000;   // a write that the network does not take
        int agreeMs = 3000;   // the server's agreement to the COM-PORT-OPTION
    };

    NetworkPort();
    explicit NetworkPort(Timeouts timeouts);
    ~NetworkPort() override;
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    // Connects to the server a URL names (rfc2217://HOST:PORT or tcp://HOST:PORT), and for
    // rfc2217:// offers binary mode and the COM-PORT-OPTION and waits for the server to take
    // the option. Failures: BadSetting (a malformed URL, with ParseNetworkAddress's reason),
    // NotFound ("cannot resolve HOST: ...", or nobody serving there: "connect HOST:PORT:
    // Connection refused"), TimedOut ("no connection to HOST:PORT within 5 s", "URL:
    // connected, but the server said nothing for 3 s", "URL: connected, but the server did
    // not take the COM-PORT-OPTION within 3 s"), HungUp (the server closed at once, with its
    // last words if it said any: "URL closed the connection (the server said "Port already in
    // use")"), BadSetting (the server refused the option). Once the option is taken the port
    // is open, also when the server closes a moment later: that is the port's hang-up.
    PortStatus Open(std::string_view url) override;
    // The opening in the background, for a caller that must not wait for the network (the
    // dialog's user-interface thread): returns at once, open, and the I/O thread does the
    // lookup, the connection and the negotiation. Meanwhile the port is open and not
    // hung up: Read and Wait find nothing, settings, modem lines and purges asked for are
    // kept and sent, in the order asked, once the server took the COM-PORT-OPTION; a
    // WriteAll waits for the connection within its time-out (its bytes go after those
    // settings). An opening that fails becomes the port's hang-up, with Open's reason as
    // its text (HungUp() true, Read gives HungUp, Fd() readable), so that the caller's
    // path for a lost device takes over. Fails at once only for a malformed URL
    // (BadSetting, the port stays closed) or when no descriptor can be made.
    // A port opened so never waits for the answers to its line settings either: SetLine
    // returns at once and an answer that refuses a setting is said as a note (TakeNotes).
    PortStatus StartOpen(std::string_view url) override;
    void Close() override;
    bool IsOpen() const override { return m_open.load(); }
    // A descriptor that polls readable while received data waits to be read or the port
    // hung up (an eventfd kept level by the I/O thread), for the callers' own poll loops.
    int Fd() const override { return m_levelFd; }
    const std::string& Path() const override { return m_path; }
    bool HungUp() const override { return m_hungUp.load(); }
    bool OverNetwork() const override { return true; }
    bool Rfc2217() const { return m_address.kind == NetworkAddress::Kind::Rfc2217; }
    // The opening is done (connected, and for rfc2217:// the option taken); false while a
    // background opening runs and after one that failed.
    bool Connected() const;

    // rfc2217://: the four settings go out together. Opened with Open, the call then waits
    // until all four are answered, at most Timeouts::answerMs: BadSetting when the server
    // answers another value ("the server refused SET-PARITY even: it answered SET-PARITY
    // none"); an answer that does not come is noted once (TakeNotes) and the setting not
    // waited for again on this connection. Opened with StartOpen: returns at once (above).
    // The flow-control fields do not travel. tcp://: succeeds, noted once.
    PortStatus SetLine(const LineSettings& settings) override;
    // The settings last asked for (the far line's own cannot be read back here).
    PortStatus GetLine(LineSettings& settings) const override;
    // rfc2217://: SET-CONTROL, sent without waiting for its answer; an answer that does not
    // come within Timeouts::answerMs, or refuses, is kept for TakeDetails.
    PortStatus SetModemLines(unsigned lines, bool raised) override;
    // The lines last asked for (the far end's cannot be read back).
    PortStatus GetModemLines(unsigned& lines) const override;

    ReadResult ReadAvailable(std::span<std::uint8_t> buffer) override;
    ReadResult Read(std::span<std::uint8_t> buffer, int timeoutMs) override;
    Readiness Wait(int timeoutMs, int wakeFd = -1, bool forInput = true, PortStatus* failure = nullptr) override;
    // Queues the bytes (IAC doubled) for the I/O thread and waits until the socket took
    // them, at most timeoutMs (-1: Timeouts::writeMs all the same). On a time-out the bytes
    // the socket has not begun to take are taken back; count says how many went.
    WriteResult WriteAll(std::span<const std::uint8_t> bytes, int timeoutMs = -1) override;
    // Waits (bounded by writeMs) until everything written is sent and the kernel sent it;
    // TimedOut sooner when the kernel's queue has not moved for answerMs (a server that
    // does not read).
    PortStatus Drain() override;
    // rfc2217://: PURGE-DATA for the far queues, not waited for; both kinds: the bytes
    // received here and not yet read are dropped for input.
    PortStatus Purge(bool input, bool output) override;
    PortStatus InputQueued(std::size_t& count) const override;
    // What is queued here and what the kernel has not sent yet (SIOCOUTQ).
    PortStatus OutputQueued(std::size_t& count) const override;

    // Things the operator should hear once per connection (settings that cannot travel over
    // tcp://, a line setting left unanswered or refused, data dropped for want of a reader),
    // taken from the port.
    std::vector<std::string> TakeNotes() override;
    // SET-CONTROL and PURGE-DATA the server left unanswered for answerMs, or answered with
    // another value ("URL did not answer SET-CONTROL DTR off within 500 ms; going on without
    // it"), once per kind and connection: for a report that asks for them.
    std::vector<std::string> TakeDetails() override;
    // Received data bytes dropped because 64 kB waited unread.
    std::uint64_t Dropped() const;

private:
    enum class Phase { Opening, Ready };
    // A request sent and the answer it is waited for.
    struct Pending
    {
        std::uint64_t id = 0;
        rfc2217::Request request;
        std::chrono::steady_clock::time_point deadline;
        bool waited = false; // a caller waits for the answer and takes the entry
        bool answered = false;
        std::vector<std::uint8_t> answer;
    };
    // Bytes queued for the socket: a write or a request, sent whole and in order.
    struct Chunk
    {
        std::uint64_t id = 0;
        std::vector<std::uint8_t> bytes;
        std::size_t sent = 0;
        std::size_t inFlight = 0; // copied out by the I/O thread for a send not yet done
        bool request = false;     // a request, not a write's data
    };

    PortStatus Begin(std::string_view url);
    void Run(std::stop_token stop);
    PortStatus Connect(const std::stop_token& stop, int& fd);
    void Serve(const std::stop_token& stop);
    // The I/O thread's steps; those named Locked expect m_mutex held.
    void Received(std::span<const std::uint8_t> bytes);
    void OnControlLocked(const telnet::Input& input);
    void OnAnswerLocked(std::span<const std::uint8_t> payload);
    void QueueRepliesLocked(const std::vector<telnet::Options::Send>& sends);
    void ReadyLocked();
    void ExpireLocked(std::chrono::steady_clock::time_point now);
    // Sends what the socket takes now; false when the socket is full or failed.
    bool SendSome(int fd);
    void FailOpening(PortStatus status);
    void HangUp(PortStatus status);
    void HangUpLocked(PortStatus status);
    std::string LastWordsLocked() const;
    void WakeIo() const;
    void UpdateLevelLocked();

    // Queues a request for the wire; returns its pending entry's id (0 when dropped).
    std::uint64_t QueueRequestLocked(const rfc2217::Request& request, bool waited);
    void NoteLocked(const std::string& key, const std::string& text);
    void DetailLocked(const std::string& key, const std::string& text);
    bool SilentLocked(std::uint8_t command) const;
    // NotOpen, the hang-up's own status, or Ok: the preamble of every call on the line.
    PortStatus Usable() const;
    // The data bytes whose whole encoding lies within the first wireLength bytes of wire.
    std::size_t DataBytesWithin(std::span<const std::uint8_t> data, std::size_t wireLength) const;

    const Timeouts m_timeouts;
    // Set by Open/StartOpen before the I/O thread starts, cleared by Close after it ended.
    NetworkAddress m_address;
    std::string m_path;
    bool m_background = false;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_hungUp{false};
    int m_levelFd = -1; // readable while data waits or the port hung up
    int m_hangFd = -1;  // readable once the port hung up
    int m_wakeFd = -1;  // wakes the I/O thread: something to send, or the close
    std::jthread m_io;

    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    int m_socket = -1;
    Phase m_phase = Phase::Opening;
    PortStatus m_hangUpStatus;
    PortStatus m_openFailure; // the opening's failure, with its own kind
    bool m_heardAnything = false;
    bool m_levelSet = false;
    telnet::Decoder m_decoder;
    telnet::Options m_options;
    InputQueue m_input;
    std::vector<std::uint8_t> m_tail; // the last data bytes received, for the server's last words
    std::chrono::steady_clock::time_point m_lastDataAt;
    std::deque<std::uint8_t> m_replies; // negotiation answers, whole 3-byte units
    std::size_t m_replySentOfUnit = 0;  // bytes of the front unit already sent
    std::deque<Chunk> m_tx;
    std::uint64_t m_sentTotal = 0;     // bytes handed to the kernel on this connection
    std::uint64_t m_writtenSentAt = 0; // m_sentTotal when the last write or request was
    std::size_t m_queuedRequests = 0;  // requests among m_tx
    std::uint64_t m_nextId = 0;
    std::uint64_t m_txDoneId = 0; // the last chunk sent whole (chunks go in order)
    std::vector<Pending> m_pending;
    LineSettings m_line;
    unsigned m_lines = 0; // the modem lines last asked for
    std::vector<std::string> m_notes;
    std::vector<std::string> m_details;
    std::vector<std::string> m_noted;   // keys already noted
    std::vector<std::uint8_t> m_silent; // line settings the server left unanswered
};

} // namespace port
