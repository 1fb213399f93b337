// One opening of the module's port for a command, and the waits on it.
//
// The command's own thread does everything: WaitUntil and Pause poll the port's descriptor
// together with the stop request's (session/Stop.h), read what arrived and hand it to the byte
// handler, so a byte is handled as soon as it comes, and Ctrl+C or SIGTERM ends a wait at
// once. No reader thread, no event loop.
//
// What goes on the wire is what the dialog's port object writes: each message in one write
// of at most 256 bytes (its transmit buffer), given 3 s to leave.
#pragma once

#include "capture/TrafficTap.h"
#include "port/Port.h"
#include "protocol/PacketFrames.h"
#include "session/PortSpec.h"
#include "session/Stop.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>

namespace session {

class PortSession
{
public:
    // The most one message holds: the dialog's transmit buffer; a longer one is cut there.
    static constexpr std::size_t kMaxMessage = 256;
    // How long a message may take to leave (a line held by flow control, a far end that
    // reads nothing).
    static constexpr int kWriteTimeoutMs = 3000;

    explicit PortSession(const PortSpec& spec);
    ~PortSession();
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    // kExitOk, or kExitNoPort with the reason (and the dialout hint) on err.
    int Open(std::ostream& err);

    // Received bytes, in order, as read.
    void OnBytes(std::function<void(Bytes)> handler) { m_onBytes = std::move(handler); }
    // One of several ports: what the port says at the close (which goes to standard error,
    // as the command's streams may be gone) names the port after the program's name, as the
    // session's other messages do.
    void NameInNotes() { m_nameInNotes = true; }
    // The recording of the traffic (each run of bytes as read, each message as written once
    // the write succeeded); null for none. The tap must outlive its use here.
    void SetTap(capture::TrafficTap* tap) { m_tap = tap; }

    // One message in one write; true when all of it went out. A write that finds the device
    // gone marks the session Lost; any failure's text is kept for WriteFailure.
    bool Write(Bytes bytes);
    // Why the last write that failed did ("Connection reset by peer"); empty when none did.
    const std::string& WriteFailure() const { return m_writeFailure; }
    // A radio packet as the dialog sends it (PacketLineOf); true when the write succeeded.
    bool SendPacket(const protocol::AddressedFrame& frame, bool master);

    // Handles what arrives until done() holds, the time is up, a stop was asked for
    // (StopRequested) or the device went away (Lost); returns done().
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    void Pause(std::chrono::milliseconds span);

    // The device went away while open (an unplugged adapter, a closed far end). Nothing more
    // arrives, and writes fail.
    bool Lost() const { return m_lost; }
    // "the device /dev/ttyUSB0 went away ...", or for a network port "the connection to URL
    // ended" with what the port knows of why (the server's own words when it said any).
    std::string LostReason() const;

    // The device that Open opens.
    std::string DevicePath() const { return m_spec.DevicePath(); }
    const PortSpec& Spec() const { return m_spec; }

private:
    // Reads everything queued now and hands it on; notes a hang-up.
    void TakeInput();
    void MarkLost(const port::PortStatus& why);
    // What the port has to say that is no failure (a network server that leaves a request
    // unanswered, settings that cannot travel over raw TCP), once each; named: with the port.
    void ReportNotes(std::ostream& err, bool named = false);
    void Close();

    PortSpec m_spec;
    std::unique_ptr<port::Port> m_port; // a serial device or a network port, made at Open
    std::function<void(Bytes)> m_onBytes;
    // Atomic: a session given up while stuck (cli/ManyPorts.h) may still be running when the
    // recording detaches its tap.
    std::atomic<capture::TrafficTap*> m_tap = nullptr;
    bool m_lost = false;
    bool m_nameInNotes = false;
    port::PortStatus m_lostStatus; // the port's own account of the loss
    std::string m_writeFailure;
};

// The reason of a lost network connection from the port's hang-up text: the URL and a bare
// "closed the connection" left out, as the message names both already; what remains (the
// server's last words, "(the server said ...)", an errno's text) is the reason. Empty when
// nothing remains.
std::string NetworkLossDetail(const std::string& url, const std::string& statusText);

} // namespace session
