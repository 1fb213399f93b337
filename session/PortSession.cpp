#include "session/PortSession.h"

#include "port/MakePort.h"
#include "port/PortNames.h"
#include "protocol/PortTables.h"
#include "session/ExitCode.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace session {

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

int PortSession::Open(std::ostream& err)
{
    Close();
    m_lost = false;
    m_lostStatus = {};
    m_writeFailure.clear();
    const std::string path = DevicePath();
    m_port = port::MakePort(path);
    port::PortStatus status = m_port->Open(path);
    if (status.Ok()) {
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

    // One message: the port as given, and the device a COMn stands for; the reason without
    // the path again (a network port's texts begin with its URL).
    std::string reason = status.text;
    if (reason.starts_with(path + ": "))
        reason.erase(0, path.size() + 2);
    else if (reason.starts_with(path + " closed the connection"))
        reason.replace(0, path.size(), "the server");
    err << "quorvane-cli: cannot open " << m_spec.Name();
    if (m_spec.devicePath.empty())
        err << " (" << path << ")";
    err << ": " << reason << "\n";
    if (status.errnoValue == EACCES || status.errnoValue == EPERM)
        err << "  Serial devices belong to the group dialout: sudo usermod -aG dialout \"$USER\", then log in "
               "again.\n";
    return kExitNoPort;
}

bool PortSession::Write(Bytes bytes)
{
    const Bytes message = bytes.first(std::min(bytes.size(), kMaxMessage));
    const port::WriteResult written = m_port->WriteAll(message, kWriteTimeoutMs);
    if (!written.status.Ok()) {
        m_writeFailure = written.status.text;
        if (written.status.error == port::PortError::HungUp)
            MarkLost(written.status);
        return false;
    }
    if (capture::TrafficTap* tap = m_tap.load())
        tap->OnSent(message);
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
        ReportNotes(std::cerr, m_nameInNotes);
    }
    m_port->Close();
}

std::string NetworkLossDetail(const std::string& url, const std::string& statusText)
{
    std::string_view rest = statusText;
    const auto skip = [&](std::string_view word) {
        if (!rest.starts_with(word))
            return false;
        rest.remove_prefix(word.size());
        while (!rest.empty() && (rest.front() == ':' || rest.front() == ' '))
            rest.remove_prefix(1);
        return true;
    };
    skip(url);
    skip("closed the connection");
    return std::string(rest);
}

std::string PortSession::LostReason() const
{
    const std::string path = DevicePath();
    if (m_port && m_port->OverNetwork()) {
        const std::string detail = NetworkLossDetail(path, m_lostStatus.text);
        if (detail.empty())
            return "the connection to " + path + " ended (the server stopped, or the network is gone)";
        // "(the server said ...)" stands as it is; a reason follows a colon.
        return "the connection to " + path + " ended" + (detail.starts_with("(") ? " " : ": ") + detail;
    }
    return "the device " + path + " went away (unplugged, or its far end closed)";
}

void PortSession::MarkLost(const port::PortStatus& why)
{
    if (!m_lost)
        m_lostStatus = why;
    m_lost = true;
}

void PortSession::ReportNotes(std::ostream& err, bool named)
{
    // One write per line: other sessions write to the same stream meanwhile.
    for (const std::string& note : m_port->TakeNotes())
        err << "quorvane-cli: " + (named ? m_spec.Name() + ": " : std::string()) + note + "\n" << std::flush;
}

void PortSession::TakeInput()
{
    std::array<std::uint8_t, kReadRun> buffer;
    const port::ReadResult got = m_port->ReadAvailable(buffer);
    if (got.kind == port::ReadResult::Kind::Bytes) {
        const Bytes bytes(buffer.data(), got.count);
        if (capture::TrafficTap* tap = m_tap.load())
            tap->OnReceived(bytes);
        if (m_onBytes)
            m_onBytes(bytes);
    } else if (got.kind != port::ReadResult::Kind::Nothing) {
        // A hang-up, or a read that fails and would fail again: nothing more comes.
        MarkLost(got.status);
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
        auto left = std::min(std::chrono::ceil<std::chrono::milliseconds>(end - now), kLongestPoll);
        if (const ThreadStopSource* source = CurrentThreadStopSource())
            left = std::min(left, source->Slice());
        port::PortStatus failure;
        switch (m_port->Wait(static_cast<int>(left.count()), wake, true, &failure)) {
        case port::Readiness::Readable:
        case port::Readiness::HungUp: // what was queued before it is still read
            TakeInput();
            break;
        case port::Readiness::Failed: // poll itself fails: waiting again would spin
            MarkLost(failure);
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

} // namespace session
