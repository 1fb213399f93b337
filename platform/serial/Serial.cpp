#include "platform/serial/Serial.h"
#include "platform/core/MessageBox.h"
#include "platform/serial/ReceivePace.h"
#include "platform/serial/SerialObjects.h"
#include "platform/serial/SerialTermios.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using platform::Fail;
using platform::FailErrno;

namespace {
// An open serial device. The descriptors are closed when the last user lets go of the
// object, so a call that is still running on another thread never sees a closed (or a
// reused) descriptor.
struct Device : platform::KernelObject
{
    int fd = -1;
    int wakeFd = -1; // eventfd: SetCommMask and CloseHandle signal it to end a pending WaitCommEvent
    std::string path;
    std::mutex mutex; // guards timeouts
    COMMTIMEOUTS timeouts{};
    std::atomic<DWORD> mask{0};
    std::atomic<bool> hungUp{false};
    // The terminal's modes as the opening found them, put back at the close so that the
    // next program (a shell's stty, another terminal program) finds its own settings.
    termios found{};
    bool restoreFound = false;
    // TIOCEXCL was set by this opening (not by another holder of the device) and is
    // cleared at the close: the mark outlives the descriptor while any other is open.
    bool markedExclusive = false;
    // Writes made, and the count of writes at which the output queue was last seen empty:
    // while they are equal the queue is empty and ClearCommError need not ask the driver.
    // Starts unequal, as a queue left by an earlier program is not known to be empty.
    std::atomic<std::uint64_t> writes{1};
    std::atomic<std::uint64_t> outQueueEmptyAt{0};
    platform::ReceivePace pace;

    ~Device() override
    {
        if (fd >= 0) {
            // Quiet: on a device that went away both fail, and nothing is left to restore.
            if (restoreFound)
                tcsetattr(fd, TCSANOW, &found);
            if (markedExclusive)
                ioctl(fd, TIOCNXCL);
            close(fd); // also releases the flock
        }
        if (wakeFd >= 0)
            close(wakeFd);
    }
    void HandleClosed() override;
};

struct ModemHook
{
    std::mutex mutex;
    platform::ModemLineHook hook;
};

ModemHook& TheModemHook()
{
    static ModemHook* hook = new ModemHook; // never destroyed: detached threads may still call
    return *hook;
}

std::shared_ptr<Device> GetDevice(HANDLE handle)
{
    auto device = platform::FindObject<Device>(handle);
    if (!device)
        Fail(ERROR_INVALID_HANDLE);
    return device;
}

BOOL HungUp(Device& device)
{
    device.hungUp = true;
    return Fail(ERROR_DEVICE_NOT_CONNECTED);
}

// Leaves errno as it found it, for the error code that follows the report.
void Report(const Device& device, const char* what)
{
    const int err = errno;
    std::fprintf(stderr, "%s: %s on %s: %s\n", AfxGetAppName(), what, device.path.c_str(), std::strerror(err));
    errno = err;
}

// The failure of a step on the device, from errno: reported unless the device went away
// (the caller learns that from the error).
BOOL FailStep(const Device& device, const char* what, int err)
{
    if (platform::ErrorFromErrno(err) != ERROR_DEVICE_NOT_CONNECTED) {
        errno = err;
        Report(device, what);
    }
    return FailErrno(err, what);
}

// ioctl on the modem-control lines, or the test double in its place.
int ModemLines(int fd, unsigned long request, int& bits)
{
    platform::ModemLineHook hook;
    {
        ModemHook& h = TheModemHook();
        std::lock_guard guard(h.mutex);
        hook = h.hook;
    }
    return hook ? hook(fd, request, bits) : ioctl(fd, request, &bits);
}

// "COMn" (also "\\.\COMn") to a device path, a device path as it stands; empty when the
// name is neither.
std::string PathOfPort(std::string_view name)
{
    if (name.substr(0, 1) == "/")
        return std::string(name);
    if (name.substr(0, 4) == "\\\\.\\")
        name.remove_prefix(4);
    if (name.size() < 4 || name.size() > 6 || name.substr(0, 3) != "COM")
        return {};
    int n = 0;
    for (char c : name.substr(3)) {
        if (c < '0' || c > '9')
            return {};
        n = n * 10 + (c - '0');
    }
    if (n < 1)
        return {};
    return DevicePathOfPort(n);
}

} // namespace

std::string DevicePathOfPort(int port)
{
    const std::string var = "QUORVANE_COM" + std::to_string(port);
    if (const char* path = std::getenv(var.c_str()); path && *path)
        return path;
    return "/dev/ttyS" + std::to_string(port - 1);
}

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

// Waits until the descriptor is writable or the deadline passes; false on time-out or
// hang-up (errno tells which).
bool WaitWritable(Device& device, std::chrono::steady_clock::time_point deadline, bool forever)
{
    for (;;) {
        int timeout = -1;
        if (!forever) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                errno = ETIMEDOUT;
                return false;
            }
            timeout = static_cast<int>(std::min<long long>(left.count(), 60000));
        }
        pollfd p{device.fd, POLLOUT, 0};
        int r = poll(&p, 1, timeout);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            errno = EIO;
            return false;
        }
        if (p.revents & POLLOUT)
            return true;
    }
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
    // what: the failing step, empty for the open itself (its errno says it all).
    auto fail = [&](std::string_view what) {
        const int err = errno;
        FailErrno(err, what);
        std::fprintf(stderr, "%s: cannot open %s (%.*s): %s\n", AfxGetAppName(), path.c_str(),
                     static_cast<int>(name.size()), name.data(), GetLastErrorText().c_str());
        return INVALID_HANDLE_VALUE;
    };
    device->fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (device->fd < 0)
        return fail({});
    // The lock comes first: a device that another program holds (picocom and minicom
    // take the same flock) is refused before anything of it is changed. The lock also
    // holds against root; TIOCEXCL then keeps out programs that open without locking,
    // except root's. Every failure from here on closes through ~Device, which undoes the
    // mark and the modes.
    if (flock(device->fd, LOCK_EX | LOCK_NB) < 0)
        return fail(errno == EWOULDBLOCK ? "in use by another program" : "flock");
    int alreadyExclusive = 0;
    if (ioctl(device->fd, TIOCGEXCL, &alreadyExclusive) == 0 && !alreadyExclusive) {
        if (ioctl(device->fd, TIOCEXCL) < 0)
            return fail("TIOCEXCL");
        device->markedExclusive = true;
    }
    termios tio{};
    if (tcgetattr(device->fd, &tio) < 0)
        return fail("not a terminal");
    device->found = tio;
    device->restoreFound = true;
    platform::MakeRaw(tio);
    if (tcsetattr(device->fd, TCSANOW, &tio) < 0)
        return fail("tcsetattr");
    device->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (device->wakeFd < 0)
        return fail("eventfd");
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
    termios tio{};
    if (tcgetattr(device->fd, &tio) < 0) {
        return FailStep(*device, "tcgetattr", errno);
    }
    // Lines that cannot be read (pseudo-terminals have none) read as raised, as the
    // kernel leaves them after an open.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ModemLines(device->fd, TIOCMGET, lines) < 0)
        lines = TIOCM_DTR | TIOCM_RTS;
    platform::DcbFromTermios(tio, lines, *dcb);
    return TRUE;
}

BOOL SetCommState(HANDLE file, const DCB* dcb)
{
    auto device = GetDevice(file);
    if (!device || !dcb)
        return device ? Fail(ERROR_INVALID_PARAMETER) : FALSE;
    termios tio{};
    if (tcgetattr(device->fd, &tio) < 0) {
        return FailStep(*device, "tcgetattr", errno);
    }
    if (!platform::TermiosFromDcb(*dcb, tio))
        return Fail(ERROR_INVALID_PARAMETER);
    if (tcsetattr(device->fd, TCSANOW, &tio) < 0) {
        return FailStep(*device, "tcsetattr", errno);
    }
    // The kernel raises DTR and RTS on open; a record that disables them drops them here.
    // Lines that cannot be switched (pseudo-terminals have none) do not fail the record.
    int raise = 0, drop = 0;
    (dcb->fDtrControl == DTR_CONTROL_DISABLE ? drop : raise) |= TIOCM_DTR;
    if (dcb->fRtsControl == RTS_CONTROL_DISABLE)
        drop |= TIOCM_RTS;
    else if (dcb->fRtsControl == RTS_CONTROL_ENABLE)
        raise |= TIOCM_RTS;
    if (drop)
        ModemLines(device->fd, TIOCMBIC, drop);
    if (raise)
        ModemLines(device->fd, TIOCMBIS, raise);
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
    const bool rx = flags & PURGE_RXCLEAR, tx = flags & PURGE_TXCLEAR;
    if (!rx && !tx)
        return TRUE;
    if (tcflush(device->fd, rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH) < 0) {
        return FailStep(*device, "tcflush", errno);
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    auto device = GetDevice(file);
    if (!device)
        return FALSE;
    while (tcdrain(device->fd) < 0) {
        if (errno != EINTR)
            return FailStep(*device, "tcdrain", errno);
    }
    return TRUE;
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
    if (device->hungUp)
        return done(HungUp(*device));
    const std::int64_t restNs = device->pace.RestBeforeWait(SteadyNs());
    if (restNs > 0 && !RestForPace(*device, restNs))
        return done(TRUE); // the mask changed: an empty event set
    for (;;) {
        const DWORD mask = device->mask;
        // Without EV_RXCHAR the device is watched for hang-up only (poll reports
        // POLLHUP and POLLERR whatever is asked).
        pollfd fds[2] = {{device->fd, static_cast<short>((mask & EV_RXCHAR) ? POLLIN : 0), 0},
                         {device->wakeFd, POLLIN, 0}};
        const int r = poll(fds, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            Report(*device, "poll");
            return done(FailErrno(errno, "poll"));
        }
        if (fds[1].revents & POLLIN) {
            TakeWake(*device);
            return done(TRUE); // the mask changed: an empty event set
        }
        // Only these mean that the device has gone: a closed pseudo-terminal master sets
        // POLLHUP, a hung-up terminal (an unplugged adapter) all three.
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return done(HungUp(*device));
        // Readable: a character was received. The queue is not counted here (that costs a
        // system call per wake-up, and ReadFile counts it anyway). Another program reading
        // the device without a lock (ModemManager probing a new adapter, a cat) may have
        // taken it already; the caller's read then finds nothing and its next wait blocks
        // in poll, which reports POLLIN only while bytes are queued: no spin.
        if (fds[0].revents & POLLIN) {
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
        int in = 0;
        if (ioctl(device->fd, FIONREAD, &in) < 0)
            return FailErrno(errno, "FIONREAD");
        stat->cbInQue = static_cast<DWORD>(in);
        // The output queue is asked for only when a write may have filled it since it was
        // last seen empty: the reader calls this on every wake-up and never writes, so at
        // the line rate this saves one system call per read. A write made after `writes`
        // was loaded leaves the counts unequal, so the next call asks again.
        const std::uint64_t writes = device->writes;
        if (writes != device->outQueueEmptyAt) {
            int out = 0;
            if (ioctl(device->fd, TIOCOUTQ, &out) < 0)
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
    if (device->hungUp) {
        HungUp(*device);
        Complete(overlapped, ERROR_DEVICE_NOT_CONNECTED, 0);
        return FALSE;
    }
    ssize_t n = toRead ? ::read(device->fd, buffer, toRead) : 0;
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        n = 0;
    if (n < 0) {
        FailStep(*device, "read", errno);
        if (GetLastError() == ERROR_DEVICE_NOT_CONNECTED)
            device->hungUp = true;
        Complete(overlapped, GetLastError(), 0);
        return FALSE;
    }
    if (read)
        *read = static_cast<DWORD>(n);
    device->pace.NoteRead(n);
    Complete(overlapped, ERROR_SUCCESS, static_cast<DWORD>(n));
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
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(static_cast<std::uint64_t>(timeouts.WriteTotalTimeoutMultiplier) * toWrite +
                                  timeouts.WriteTotalTimeoutConstant);
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    const bool gone = device->hungUp;
    int err = 0; // the errno that ended the write early
    while (!gone && err == 0 && done < toWrite) {
        const ssize_t n = ::write(device->fd, bytes + done, toWrite - done);
        if (n > 0) {
            ++device->writes;
            done += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            err = errno;
        else if (!WaitWritable(*device, deadline, forever))
            err = errno;
    }
    if (written)
        *written = done;
    if (!gone && err == 0) {
        Complete(overlapped, ERROR_SUCCESS, done);
        return TRUE;
    }
    // A time-out and a device that went away fail quietly: the operator sees them by the
    // missing echo.
    if (err == ETIMEDOUT)
        Fail(ERROR_TIMEOUT);
    else if (err != 0)
        FailStep(*device, "write", err);
    else
        Fail(ERROR_DEVICE_NOT_CONNECTED);
    if (GetLastError() == ERROR_DEVICE_NOT_CONNECTED)
        device->hungUp = true;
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
    int bits = 0;
    unsigned long request = 0;
    switch (function) {
    case SETDTR:
        request = TIOCMBIS;
        bits = TIOCM_DTR;
        break;
    case CLRDTR:
        request = TIOCMBIC;
        bits = TIOCM_DTR;
        break;
    case SETRTS:
        request = TIOCMBIS;
        bits = TIOCM_RTS;
        break;
    case CLRRTS:
        request = TIOCMBIC;
        bits = TIOCM_RTS;
        break;
    default:
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (ModemLines(device->fd, request, bits) < 0)
        return FailErrno(errno, "modem lines");
    return TRUE;
}

namespace platform {
ModemLineHook SetModemLineHookForTest(ModemLineHook hook)
{
    ModemHook& h = TheModemHook();
    std::lock_guard guard(h.mutex);
    return std::exchange(h.hook, std::move(hook));
}
} // namespace platform
