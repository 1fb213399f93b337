#include "platform/serial/Serial.h"
#include "platform/core/MessageBox.h"
#include "platform/serial/NetworkTry.h"
#include "platform/serial/ReceivePace.h"
#include "platform/serial/SerialObjects.h"
#include "platform/serial/SerialTermios.h"
#include "port/MakePort.h"
#include "port/NetworkAddress.h"
#include "port/Port.h"
#include "port/PortNames.h"
#include "port/SerialPort.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

using platform::Fail;
using platform::FailErrno;
using platform::FailPort;

namespace {
// An open serial device: the port, and what the Win32 calls keep besides. The port and the
// wake-up descriptor are closed when the last user lets go of the object, so a call that
// is still running on another thread never sees a closed (or a reused) descriptor.
struct Device : platform::KernelObject
{
    // A serial device or a network port; closes itself: a device's modes found put back, its
    // mark and lock let go; a connection ended.
    std::unique_ptr<port::Port> port;
    int wakeFd = -1; // eventfd: SetCommMask and CloseHandle signal it to end a pending WaitCommEvent
    std::string path;
    std::mutex mutex; // guards timeouts
    COMMTIMEOUTS timeouts{};
    std::atomic<DWORD> mask{0};
    // Writes made, and the count of writes at which the output queue was last seen empty:
    // while they are equal the queue is empty and ClearCommError need not ask the driver.
    // Starts unequal, as a queue left by an earlier program is not known to be empty.
    std::atomic<std::uint64_t> writes{1};
    std::atomic<std::uint64_t> outQueueEmptyAt{0};
    platform::ReceivePace pace{platform::CurrentReceivePace()};
    std::atomic<bool> hangUpSaid{false};

    ~Device() override
    {
        if (wakeFd >= 0)
            close(wakeFd);
    }
    void HandleClosed() override;
};

std::shared_ptr<Device> GetDevice(HANDLE handle)
{
    auto device = platform::FindObject<Device>(handle);
    if (!device)
        Fail(ERROR_INVALID_HANDLE);
    return device;
}

// A network port that goes away (or whose background opening fails) says why once on
// standard error (the connection refused, the server's own words), as a port that cannot
// be opened does: the dialog's lost-port text has no room for the reason.
BOOL HungUp(Device& device)
{
    if (device.port->OverNetwork() && !device.hangUpSaid.exchange(true)) {
        const port::ReadResult r = device.port->Read(std::span<std::uint8_t>{}, 0);
        if (r.kind == port::ReadResult::Kind::HungUp && !r.status.text.empty())
            std::fprintf(stderr, "%s: %s: %s\n", AfxGetAppName(), device.path.c_str(), r.status.text.c_str());
    }
    return Fail(ERROR_DEVICE_NOT_CONNECTED);
}

// What a port has to say once that is no failure (a network server that leaves a request
// unanswered, settings that cannot travel over raw TCP) goes to standard error, as the
// failures of the device's steps do.
void ReportNotes(Device& device)
{
    for (const std::string& note : device.port->TakeNotes())
        std::fprintf(stderr, "%s: %s\n", AfxGetAppName(), note.c_str());
}

// Leaves errno as it found it, for the error code that follows the report.
void Report(const Device& device, const char* what)
{
    const int err = errno;
    std::fprintf(stderr, "%s: %s on %s: %s\n", AfxGetAppName(), what, device.path.c_str(), std::strerror(err));
    errno = err;
}

// The failure of a step on the device: reported unless the device went away (the caller
// learns that from the error) or the failure had no errno.
BOOL FailStep(const Device& device, const port::PortStatus& status)
{
    if (status.errnoValue != 0 && status.error != port::PortError::HungUp)
        std::fprintf(stderr, "%s: %s on %s: %s\n", AfxGetAppName(), status.step.c_str(), device.path.c_str(),
                     std::strerror(status.errnoValue));
    return FailPort(status);
}

// "COM1".."COM6" (also "\\.\COM1") to a device path, a device path or network port as it
// stands; empty when the name is neither. The names are the dialog's Port Setting's
// (port/PortNames.h): COM7 and above name no port here.
std::string PathOfPort(std::string_view name)
{
    if (name.substr(0, 1) == "/" || port::LooksLikeNetworkAddress(name))
        return std::string(name);
    const auto n = port::ComPortNumber(name);
    return n ? port::DevicePathOfPort(*n) : std::string();
}

} // namespace

namespace {
// An overlapped operation starts by resetting its event, so that a caller who waits on it
// sees this operation's completion, not that of the one before.
void Begin(OVERLAPPED* ov)
{
    if (ov && ov->hEvent)
        ResetEvent(ov->hEvent);
}

void Complete(OVERLAPPED* ov, DWORD error, DWORD bytes)
{
    if (!ov)
        return;
    ov->Internal = error;
    ov->InternalHigh = bytes;
    if (ov->hEvent)
        SetEvent(ov->hEvent);
}

} // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD /*desiredAccess*/, DWORD /*shareMode*/, void* /*securityAttributes*/,
                   DWORD /*creationDisposition*/, DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/)
{
    const std::string_view name = fileName ? fileName : "";
    const std::string path = PathOfPort(name);
    if (path.empty()) {
        std::fprintf(stderr, "%s: %.*s is no serial port name (COMn) or device path\n", AfxGetAppName(),
                     static_cast<int>(name.size()), name.data());
        Fail(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto device = std::make_shared<Device>();
    device->path = path;
    auto fail = [&](const port::PortStatus& status) {
        FailPort(status);
        std::fprintf(stderr, "%s: cannot open %s (%.*s): %s\n", AfxGetAppName(), path.c_str(),
                     static_cast<int>(name.size()), name.data(), GetLastErrorText().c_str());
        return INVALID_HANDLE_VALUE;
    };
    // A reconnect try's connection, made before this opening (platform/serial/NetworkTry.h),
    // is taken as it is: a second connection would make the server open its device again.
    device->port = platform::TakeLentPort(path);
    if (!device->port) {
        device->port = port::MakePort(path);
        // A network port opens in the background: the lookup, the connection and the
        // negotiation never hold the dialog's thread, and an opening that fails comes back
        // as the port's hang-up, which the dialog's path for a lost device takes over.
        if (const port::PortStatus status = device->port->StartOpen(path); !status.Ok())
            return fail(status);
    }
    // From here on a failure closes the port through ~Device, which undoes the mark and
    // the modes.
    device->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (device->wakeFd < 0)
        return fail(port::FailureFromErrno(errno, "eventfd"));
    SetLastError(ERROR_SUCCESS);
    return platform::AddObject(std::move(device));
}

void Device::HandleClosed()
{
    // A wait still running on the device ends; the descriptors close with its last user.
    const std::uint64_t one = 1;
    if (write(wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
        Report(*this, "waking a wait");
}

BOOL GetCommState(HANDLE file, DCB* dcb)
{
    auto device = GetDevice(file);
    if (!device || !dcb)
        return device ? Fail(ERROR_INVALID_PARAMETER) : FALSE;
    port::LineSettings line;
    if (const port::PortStatus status = device->port->GetLine(line); !status.Ok())
        return FailStep(*device, status);
    // Lines that cannot be read (pseudo-terminals have none) read as raised, as the
    // kernel leaves them after an open.
    unsigned lines = port::kDtr | port::kRts;
    if (!device->port->GetModemLines(lines).Ok())
        lines = port::kDtr | port::kRts;
    platform::DcbFromLine(line, lines, *dcb);
    return TRUE;
}

BOOL SetCommState(HANDLE file, const DCB* dcb)
{
    auto device = GetDevice(file);
    if (!device || !dcb)
        return device ? Fail(ERROR_INVALID_PARAMETER) : FALSE;
    port::LineSettings line;
    if (!platform::LineFromDcb(*dcb, line))
        return Fail(ERROR_INVALID_PARAMETER);
    // A speed or a character size that a terminal cannot do fails without an errno, as
    // ERROR_INVALID_PARAMETER; the device's refusal is reported.
    if (const port::PortStatus status = device->port->SetLine(line); !status.Ok())
        return FailStep(*device, status);
    // The kernel raises DTR and RTS on open; a record that disables them drops them here.
    // Lines that cannot be switched (pseudo-terminals have none) do not fail the record.
    unsigned raise = 0, drop = 0;
    (dcb->fDtrControl == DTR_CONTROL_DISABLE ? drop : raise) |= port::kDtr;
    if (dcb->fRtsControl == RTS_CONTROL_DISABLE)
        drop |= port::kRts;
    else if (dcb->fRtsControl == RTS_CONTROL_ENABLE)
        raise |= port::kRts;
    if (drop)
        device->port->SetModemLines(drop, false);
    if (raise)
        device->port->SetModemLines(raise, true);
    ReportNotes(*device);
    return TRUE;
}

BOOL SetupComm(HANDLE file, DWORD /*inQueue*/, DWORD /*outQueue*/)
{
    // The kernel's terminal queues have fixed sizes (4096 bytes in), which is what is asked.
    return GetDevice(file) ? TRUE : FALSE;
}

BOOL PurgeComm(HANDLE file, DWORD flags)
{
    auto device = GetDevice(file);
    if (!device)
        return FALSE;
    // Every call completes before it returns: there is no pending I/O to abort.
    const port::PortStatus status = device->port->Purge(flags & PURGE_RXCLEAR, flags & PURGE_TXCLEAR);
    ReportNotes(*device);
    return status.Ok() ? TRUE : FailStep(*device, status);
}

BOOL FlushFileBuffers(HANDLE file)
{
    auto device = GetDevice(file);
    if (!device)
        return FALSE;
    const port::PortStatus status = device->port->Drain();
    return status.Ok() ? TRUE : FailStep(*device, status);
}

BOOL SetCommTimeouts(HANDLE file, const COMMTIMEOUTS* timeouts)
{
    auto device = GetDevice(file);
    if (!device || !timeouts)
        return device ? Fail(ERROR_INVALID_PARAMETER) : FALSE;
    std::lock_guard guard(device->mutex);
    device->timeouts = *timeouts;
    return TRUE;
}

BOOL GetCommMask(HANDLE file, DWORD* mask)
{
    auto device = GetDevice(file);
    if (!device || !mask)
        return device ? Fail(ERROR_INVALID_PARAMETER) : FALSE;
    *mask = device->mask;
    return TRUE;
}

BOOL SetCommMask(HANDLE file, DWORD mask)
{
    auto device = GetDevice(file);
    if (!device)
        return FALSE;
    device->mask = mask;
    // Always signalled, also with no wait pending: a waiter that is about to enter its
    // wait must still see a change made just before. The cost is one empty wake-up.
    const std::uint64_t one = 1;
    if (write(device->wakeFd, &one, sizeof one) < 0 && errno != EAGAIN) {
        Report(*device, "eventfd write");
        return FailErrno(errno, "eventfd write");
    }
    return TRUE;
}

namespace {
std::int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes the wake-up that SetCommMask or CloseHandle left on the device's eventfd, so that
// it ends one wait only.
void TakeWake(Device& device)
{
    std::uint64_t count;
    while (read(device.wakeFd, &count, sizeof count) > 0) {
    }
}

// Rests leftNs for the receive pace. False when the mask was changed meanwhile (its
// wake-up taken, as a wait that it ends takes it).
bool RestForPace(Device& device, std::int64_t leftNs)
{
    pollfd wake{device.wakeFd, POLLIN, 0};
    const int leftMs = static_cast<int>((leftNs + 999'999) / 1'000'000);
    if (poll(&wake, 1, leftMs) <= 0 || !(wake.revents & POLLIN))
        return true;
    TakeWake(device);
    return false;
}
} // namespace

BOOL WaitCommEvent(HANDLE file, DWORD* eventMask, OVERLAPPED* overlapped)
{
    auto device = GetDevice(file);
    if (!device)
        return FALSE;
    Begin(overlapped);
    DWORD events = 0;
    auto done = [&](BOOL ok) {
        if (eventMask)
            *eventMask = events;
        Complete(overlapped, ok ? ERROR_SUCCESS : GetLastError(), 0);
        return ok;
    };
    if (device->port->HungUp())
        return done(HungUp(*device));
    const std::int64_t restNs = device->pace.RestBeforeWait(SteadyNs());
    if (restNs > 0 && !RestForPace(*device, restNs))
        return done(TRUE); // the mask changed: an empty event set
    for (;;) {
        // Without EV_RXCHAR the device is watched for hang-up only.
        port::PortStatus failure;
        switch (device->port->Wait(-1, device->wakeFd, device->mask & EV_RXCHAR, &failure)) {
        case port::Readiness::Woken:
            TakeWake(*device);
            return done(TRUE); // the mask changed: an empty event set
        case port::Readiness::HungUp:
            return done(HungUp(*device));
        case port::Readiness::Failed:
            return done(FailStep(*device, failure));
        case port::Readiness::TimedOut:
            continue;
        case port::Readiness::Readable:
            // A character was received. The queue is not counted here (that costs a system
            // call per wake-up, and ReadFile counts it anyway). Another program reading the
            // device without a lock (ModemManager probing a new adapter, a cat) may have
            // taken it already; the caller's read then finds nothing and its next wait
            // blocks in poll, which reports POLLIN only while bytes are queued: no spin.
            device->pace.NoteReport(SteadyNs());
            events = EV_RXCHAR;
            return done(TRUE);
        }
    }
}

BOOL ClearCommError(HANDLE file, DWORD* errors, COMSTAT* stat)
{
    auto device = GetDevice(file);
    if (!device)
        return FALSE;
    // Line errors (framing, parity, overrun) are not kept by the terminal layer apart from
    // the data; there are none to report or clear.
    if (errors)
        *errors = 0;
    if (stat) {
        *stat = COMSTAT{};
        std::size_t in = 0;
        if (const port::PortStatus status = device->port->InputQueued(in); !status.Ok())
            return FailPort(status);
        stat->cbInQue = static_cast<DWORD>(in);
        // The output queue is asked for only when a write may have filled it since it was
        // last seen empty: the reader calls this on every wake-up and never writes, so at
        // the line rate this saves one system call per read. A write made after `writes`
        // was loaded leaves the counts unequal, so the next call asks again.
        const std::uint64_t writes = device->writes;
        if (writes != device->outQueueEmptyAt) {
            std::size_t out = 0;
            if (!device->port->OutputQueued(out).Ok())
                out = 0;
            stat->cbOutQue = static_cast<DWORD>(out);
            if (out == 0)
                device->outQueueEmptyAt = writes;
        }
    }
    return TRUE;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped)
{
    if (read)
        *read = 0;
    auto device = GetDevice(file);
    if (!device)
        return FALSE;
    Begin(overlapped);
    if (device->port->HungUp()) {
        HungUp(*device);
        Complete(overlapped, ERROR_DEVICE_NOT_CONNECTED, 0);
        return FALSE;
    }
    const port::ReadResult got =
        device->port->ReadAvailable(std::span(static_cast<std::uint8_t*>(buffer), buffer ? toRead : 0));
    if (got.kind == port::ReadResult::Kind::HungUp || got.kind == port::ReadResult::Kind::Failed) {
        if (got.kind == port::ReadResult::Kind::HungUp)
            HungUp(*device);
        FailStep(*device, got.status);
        Complete(overlapped, GetLastError(), 0);
        return FALSE;
    }
    if (read)
        *read = static_cast<DWORD>(got.count);
    device->pace.NoteRead(static_cast<std::int64_t>(got.count));
    Complete(overlapped, ERROR_SUCCESS, static_cast<DWORD>(got.count));
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped)
{
    if (written)
        *written = 0;
    auto device = GetDevice(file);
    if (!device)
        return FALSE;
    Begin(overlapped);
    COMMTIMEOUTS timeouts;
    {
        std::lock_guard guard(device->mutex);
        timeouts = device->timeouts;
    }
    const bool forever = timeouts.WriteTotalTimeoutMultiplier == 0 && timeouts.WriteTotalTimeoutConstant == 0;
    const std::uint64_t totalMs =
        static_cast<std::uint64_t>(timeouts.WriteTotalTimeoutMultiplier) * toWrite + timeouts.WriteTotalTimeoutConstant;
    const int timeoutMs = forever ? -1 : static_cast<int>(std::min<std::uint64_t>(totalMs, INT_MAX));
    // Counted before and after: ClearCommError asks the driver again while a write may be
    // filling the queue.
    ++device->writes;
    const port::WriteResult wrote =
        device->port->WriteAll(std::span(static_cast<const std::uint8_t*>(buffer), buffer ? toWrite : 0), timeoutMs);
    ++device->writes;
    const DWORD done = static_cast<DWORD>(wrote.count);
    if (written)
        *written = done;
    if (wrote.status.Ok()) {
        Complete(overlapped, ERROR_SUCCESS, done);
        return TRUE;
    }
    // A time-out and a device that went away fail quietly: the operator sees them by the
    // missing echo.
    FailStep(*device, wrote.status);
    Complete(overlapped, GetLastError(), done);
    return FALSE;
}

BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* transferred, BOOL /*wait*/)
{
    if (!GetDevice(file))
        return FALSE;
    if (!overlapped)
        return Fail(ERROR_INVALID_PARAMETER);
    // Every operation has completed when its call returned.
    if (transferred)
        *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    if (overlapped->Internal != ERROR_SUCCESS)
        return Fail(static_cast<DWORD>(overlapped->Internal));
    return TRUE;
}

BOOL EscapeCommFunction(HANDLE file, DWORD function)
{
    auto device = GetDevice(file);
    if (!device)
        return FALSE;
    unsigned line = 0;
    bool raise = false;
    switch (function) {
    case SETDTR:
        line = port::kDtr;
        raise = true;
        break;
    case CLRDTR:
        line = port::kDtr;
        break;
    case SETRTS:
        line = port::kRts;
        raise = true;
        break;
    case CLRRTS:
        line = port::kRts;
        break;
    default:
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const port::PortStatus status = device->port->SetModemLines(line, raise);
    ReportNotes(*device);
    // A line switched on purpose: a network server that leaves the switch unanswered (a
    // request before this one, the answer to this one is not waited for) is said here.
    for (const std::string& detail : device->port->TakeDetails())
        std::fprintf(stderr, "%s: %s\n", AfxGetAppName(), detail.c_str());
    return status.Ok() ? TRUE : FailPort(status);
}
