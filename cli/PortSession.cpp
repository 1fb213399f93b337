#include "cli/PortSession.h"

#include "cli/ExitCode.h"
#include "port/MakePort.h"
#include "port/PortNames.h"
#include "protocol/PortTables.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace cli {

namespace {
// The most one read takes before the loop looks at its conditions again: the driver's input
// queue, so that a flood cannot keep a wait from ending.
constexpr std::size_t kReadRun = 4096;
// The longest single poll: a far deadline (a monitor without --duration) is reached in steps.
constexpr std::chrono::milliseconds kLongestPoll{60000};

port::LineSettings LineOf(const PortSpec& spec)
{
    port::LineSettings line;
    line.baud = static_cast<std::uint32_t>(spec.baud);
    line.dataBits = spec.dataBits;
    line.parity = spec.parity == protocol::kParityOdd    ? port::Parity::Odd
                  : spec.parity == protocol::kParityEven ? port::Parity::Even
                                                         : port::Parity::None;
    line.stopBits = spec.stopBits == protocol::kStopBitsTwo ? port::StopBits::Two : port::StopBits::One;
    return line;
}
} // namespace

PortSession::PortSession(const PortSpec& spec) : m_spec(spec)
{
}

PortSession::~PortSession()
{
    Close();
}

std::string PortSession::DevicePath() const
{
    return m_spec.devicePath.empty() ? port::DevicePathOfPort(m_spec.comNumber) : m_spec.devicePath;
}

int PortSession::Open(std::ostream& err)
{
    Close();
    m_lost = false;
    const std::string path = DevicePath();
    m_port = port::MakePort(path);
    port::PortStatus status = m_port->Open(path);
    if (!status.Ok()) {
        // The device's own line first (its path, then the name asked for), as the serial
        // layer of the dialog reports a device it cannot open; the command's line follows.
        err << "quorvane-cli: cannot open " << path << " (" << m_spec.Name() << "): " << status.text << "\n";
    } else {
        // As the dialog's port: what waited in the queues before the opening is not this
        // session's (a purge that fails leaves them, as there); then the line, with DTR and
        // RTS off (a pseudo-terminal has neither, and refuses: that is no failure).
        m_port->Purge(true, true);
        status = m_port->SetLine(LineOf(m_spec));
        if (status.Ok())
            m_port->SetModemLines(port::kDtr | port::kRts, false);
        else
            m_port->Close();
        ReportNotes(err);
    }
    if (status.Ok())
        return kExitOk;

    err << "quorvane-cli: cannot open " << m_spec.Name();
    if (m_spec.devicePath.empty())
        err << " (" << path << ")";
    err << ": " << status.text << "\n";
    if (status.errnoValue == EACCES || status.errnoValue == EPERM)
        err << "  Serial devices belong to the group dialout: sudo usermod -aG dialout \"$USER\", then log in "
               "again.\n";
    return kExitNoPort;
}

bool PortSession::Write(Bytes bytes)
{
    const Bytes message = bytes.first(std::min(bytes.size(), kMaxMessage));
    const port::WriteResult written = m_port->WriteAll(message, kWriteTimeoutMs);
    if (!written.status.Ok())
        return false;
    if (m_tap)
        m_tap->OnSent(message);
    return true;
}

bool PortSession::SendPacket(const protocol::AddressedFrame& frame, bool master)
{
    return Write(protocol::PacketLineOf(frame, master).View());
}

// Drains what was written instead of discarding it: the last setting lines, written a moment
// ago, are still in the driver's queue on a real line (on a pseudo-terminal, the bytes its far
// end has not taken in yet). Only the receive side is purged, and DTR dropped, before the port
// puts back the modes it found and lets go of the device. A device that went away has
// nothing left to drain.
void PortSession::Close()
{
    if (!m_port)
        return;
    if (m_port->IsOpen() && !m_lost) {
        m_port->Drain();
        m_port->SetModemLines(port::kDtr, false);
        m_port->Purge(true, false);
        // The command's streams may be gone by now: the last notes go to standard error.
        ReportNotes(std::cerr);
    }
    m_port->Close();
}

std::string PortSession::LostReason() const
{
    if (m_port && m_port->OverNetwork())
        return "the connection to " + DevicePath() + " ended (the server stopped, or the network is gone)";
    return "the device " + DevicePath() + " went away (unplugged, or its far end closed)";
}

void PortSession::ReportNotes(std::ostream& err)
{
    for (const std::string& note : m_port->TakeNotes())
        err << "quorvane-cli: " << note << "\n";
}

void PortSession::TakeInput()
{
    std::array<std::uint8_t, kReadRun> buffer;
    const port::ReadResult got = m_port->ReadAvailable(buffer);
    if (got.kind == port::ReadResult::Kind::Bytes) {
        const Bytes bytes(buffer.data(), got.count);
        if (m_tap)
            m_tap->OnReceived(bytes);
        if (m_onBytes)
            m_onBytes(bytes);
    } else if (got.kind != port::ReadResult::Kind::Nothing) {
        // A hang-up, or a read that fails and would fail again: nothing more comes.
        m_lost = true;
    }
}

bool PortSession::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + limit;
    while (!done()) {
        // The stop's descriptor first, then the check: a stop that comes in between has
        // either been seen here or wakes the poll.
        const int wake = StopWakeFd();
        const auto now = Clock::now();
        if (StopRequested() || m_lost || now >= end)
            return done();
        const auto left = std::min(std::chrono::ceil<std::chrono::milliseconds>(end - now), kLongestPoll);
        switch (m_port->Wait(static_cast<int>(left.count()), wake)) {
        case port::Readiness::Readable:
        case port::Readiness::HungUp: // what was queued before it is still read
            TakeInput();
            break;
        case port::Readiness::Failed: // poll itself fails: waiting again would spin
            m_lost = true;
            break;
        case port::Readiness::Woken:
        case port::Readiness::TimedOut:
            break;
        }
    }
    return true;
}

void PortSession::Pause(std::chrono::milliseconds span)
{
    WaitUntil([] { return false; }, span);
}

} // namespace cli
