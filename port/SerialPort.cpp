#include "port/SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace port {
namespace {

// Whether termios says the line is gone (only these count: a closed pseudo-terminal master
// sets POLLHUP, a hung-up terminal all three).
bool IsHangUp(short revents)
{
    return revents & (POLLHUP | POLLERR | POLLNVAL);
}

// Milliseconds left until deadline for poll: -1 without one, 0 once it passed.
int MsLeft(std::chrono::steady_clock::time_point deadline, bool bounded)
{
    if (!bounded)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60000));
}

std::chrono::steady_clock::time_point DeadlineIn(int timeoutMs)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
}

struct ModemHook
{
    std::mutex mutex;
    ModemLineHook hook;
};

ModemHook& TheModemHook()
{
    static ModemHook* hook = new ModemHook; // never destroyed: detached threads may still call
    return *hook;
}

// ioctl on the modem-control lines, or the test double in its place.
int ModemIoctl(int fd, unsigned long request, int& bits)
{
    ModemLineHook hook;
    {
        ModemHook& h = TheModemHook();
        std::lock_guard guard(h.mutex);
        hook = h.hook;
    }
    return hook ? hook(fd, request, bits) : ioctl(fd, request, &bits);
}

PortStatus NotOpen()
{
    return FailureOf(PortError::NotOpen);
}

// The count that a queue-size request (FIONREAD, TIOCOUTQ) gives for fd.
PortStatus CountQueued(int fd, unsigned long request, const char* name, std::size_t& count)
{
    int n = 0;
    if (ioctl(fd, request, &n) < 0)
        return FailureFromErrno(errno, name);
    count = static_cast<std::size_t>(n);
    return {};
}

} // namespace

ModemLineHook SetModemLineHookForTest(ModemLineHook hook)
{
    ModemHook& h = TheModemHook();
    std::lock_guard guard(h.mutex);
    return std::exchange(h.hook, std::move(hook));
}

SerialPort::~SerialPort()
{
    Close();
}

SerialPort::SerialPort(SerialPort&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_found(other.m_found),
      m_markedExclusive(std::exchange(other.m_markedExclusive, false)), m_hungUp(other.m_hungUp.exchange(false))
{
    other.m_path.clear();
}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        other.m_path.clear();
        m_found = other.m_found;
        m_markedExclusive = std::exchange(other.m_markedExclusive, false);
        m_hungUp = other.m_hungUp.exchange(false);
    }
    return *this;
}

PortStatus SerialPort::Open(std::string_view pathView)
{
    Close();
    const std::string path(pathView);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FailureFromErrno(errno);
    bool marked = false;
    bool modesSaved = false;
    termios found{};
    // Every failure from here on undoes what was done and closes (which releases the lock).
    auto fail = [&](std::string_view step) {
        const PortStatus status = FailureFromErrno(errno, step);
        if (modesSaved)
            tcsetattr(fd, TCSANOW, &found);
        if (marked)
            ioctl(fd, TIOCNXCL);
        close(fd);
        return status;
    };
    // The lock comes first: a device that another program holds (picocom and minicom take
    // the same flock) is refused before anything of it is changed. The lock also holds
    // against root; TIOCEXCL then keeps out programs that open without locking, except
    // root's.
    if (flock(fd, LOCK_EX | LOCK_NB) < 0)
        return fail(errno == EWOULDBLOCK ? "in use by another program" : "flock");
    int alreadyExclusive = 0;
    if (ioctl(fd, TIOCGEXCL, &alreadyExclusive) == 0 && !alreadyExclusive) {
        if (ioctl(fd, TIOCEXCL) < 0)
            return fail("TIOCEXCL");
        marked = true;
    }
    if (tcgetattr(fd, &found) < 0)
        return fail("not a terminal");
    modesSaved = true;
    termios raw = found;
    MakeRaw(raw);
    if (tcsetattr(fd, TCSANOW, &raw) < 0)
        return fail("tcsetattr");
    m_fd = fd;
    m_path = path;
    m_found = found;
    m_markedExclusive = marked;
    m_hungUp = false;
    return {};
}

void SerialPort::Close()
{
    if (m_fd < 0)
        return;
    // Quiet: on a device that went away both fail, and nothing is left to restore.
    tcsetattr(m_fd, TCSANOW, &m_found);
    if (m_markedExclusive)
        ioctl(m_fd, TIOCNXCL);
    close(m_fd); // also releases the flock
    m_fd = -1;
    m_path.clear();
    m_markedExclusive = false;
    m_hungUp = false;
}

PortStatus SerialPort::Noted(PortStatus status) const
{
    if (status.error == PortError::HungUp)
        m_hungUp = true;
    return status;
}

PortStatus SerialPort::GetLine(LineSettings& settings) const
{
    if (m_fd < 0)
        return NotOpen();
    termios tio{};
    if (tcgetattr(m_fd, &tio) < 0)
        return Noted(FailureFromErrno(errno, "tcgetattr"));
    settings = LineFromTermios(tio);
    return {};
}

PortStatus SerialPort::SetLine(const LineSettings& settings)
{
    if (m_fd < 0)
        return NotOpen();
    termios tio{};
    if (tcgetattr(m_fd, &tio) < 0)
        return Noted(FailureFromErrno(errno, "tcgetattr"));
    if (!TermiosFromLine(settings, tio))
        return FailureOf(PortError::BadSetting);
    if (tcsetattr(m_fd, TCSANOW, &tio) < 0)
        return Noted(FailureFromErrno(errno, "tcsetattr"));
    return {};
}

PortStatus SerialPort::SetModemLines(unsigned lines, bool raised)
{
    if (m_fd < 0)
        return NotOpen();
    int bits = ((lines & kDtr) ? TIOCM_DTR : 0) | ((lines & kRts) ? TIOCM_RTS : 0);
    if (ModemIoctl(m_fd, raised ? TIOCMBIS : TIOCMBIC, bits) < 0)
        return FailureFromErrno(errno, "modem lines");
    return {};
}

PortStatus SerialPort::GetModemLines(unsigned& lines) const
{
    if (m_fd < 0)
        return NotOpen();
    int bits = 0;
    if (ModemIoctl(m_fd, TIOCMGET, bits) < 0)
        return FailureFromErrno(errno, "modem lines");
    lines = ((bits & TIOCM_DTR) ? kDtr : 0u) | ((bits & TIOCM_RTS) ? kRts : 0u);
    return {};
}

ReadResult SerialPort::ReadAvailable(std::span<std::uint8_t> buffer)
{
    if (m_fd < 0)
        return {ReadResult::Kind::Failed, 0, NotOpen()};
    if (buffer.empty())
        return {};
    // In raw mode without a minimum (VMIN 0, VTIME 0) an empty queue reads as 0 bytes, not
    // EAGAIN; either is Nothing, or the hang-up once one was seen. A closed pseudo-terminal
    // master still hands over what was queued before it says EIO.
    const ssize_t n = read(m_fd, buffer.data(), buffer.size());
    if (n > 0)
        return {ReadResult::Kind::Bytes, static_cast<std::size_t>(n), {}};
    if (n == 0 || errno == EAGAIN || errno == EINTR) {
        if (m_hungUp)
            return {ReadResult::Kind::HungUp, 0, FailureOf(PortError::HungUp)};
        return {};
    }
    const PortStatus status = Noted(FailureFromErrno(errno, "read"));
    return {status.error == PortError::HungUp ? ReadResult::Kind::HungUp : ReadResult::Kind::Failed, 0, status};
}

ReadResult SerialPort::Read(std::span<std::uint8_t> buffer, int timeoutMs)
{
    const bool bounded = timeoutMs >= 0;
    const auto deadline = DeadlineIn(timeoutMs);
    for (;;) {
        const ReadResult got = ReadAvailable(buffer);
        if (got.kind != ReadResult::Kind::Nothing || buffer.empty())
            return got;
        // Nothing queued now: wait for a byte or the hang-up (after which the next read
        // hands over what is left, then reports it). A readiness whose byte another reader
        // took first waits again until the deadline.
        PortStatus failure;
        switch (Wait(MsLeft(deadline, bounded), -1, true, &failure)) {
        case Readiness::Readable:
        case Readiness::HungUp:
            break;
        case Readiness::TimedOut:
            if (MsLeft(deadline, bounded) == 0)
                return {};
            break;
        case Readiness::Woken:
        case Readiness::Failed:
            return {ReadResult::Kind::Failed, 0, failure};
        }
    }
}

Readiness SerialPort::Wait(int timeoutMs, int wakeFd, bool forInput, PortStatus* failure)
{
    auto fail = [&](PortStatus status) {
        if (failure)
            *failure = std::move(status);
        return Readiness::Failed;
    };
    if (m_fd < 0)
        return fail(NotOpen());
    if (m_hungUp)
        return Readiness::HungUp;
    const bool bounded = timeoutMs >= 0;
    const auto deadline = DeadlineIn(timeoutMs);
    for (;;) {
        // Without forInput the device is watched for the hang-up only (poll reports POLLHUP
        // and POLLERR whatever is asked).
        pollfd fds[2] = {{m_fd, static_cast<short>(forInput ? POLLIN : 0), 0}, {wakeFd, POLLIN, 0}};
        const int r = poll(fds, wakeFd >= 0 ? 2 : 1, MsLeft(deadline, bounded));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return fail(FailureFromErrno(errno, "poll"));
        if (r == 0)
            return Readiness::TimedOut;
        if (wakeFd >= 0 && (fds[1].revents & POLLIN))
            return Readiness::Woken;
        if (IsHangUp(fds[0].revents)) {
            m_hungUp = true;
            return Readiness::HungUp;
        }
        if (fds[0].revents & POLLIN)
            return Readiness::Readable;
    }
}

WriteResult SerialPort::WriteAll(std::span<const std::uint8_t> bytes, int timeoutMs)
{
    WriteResult result;
    if (m_fd < 0) {
        result.status = NotOpen();
        return result;
    }
    const bool bounded = timeoutMs >= 0;
    const auto deadline = DeadlineIn(timeoutMs);
    for (;;) {
        // Also a write of nothing fails once the device went away, as every later write.
        if (m_hungUp) {
            result.status = FailureOf(PortError::HungUp);
            return result;
        }
        if (result.count == bytes.size())
            return result;
        const ssize_t n = write(m_fd, bytes.data() + result.count, bytes.size() - result.count);
        if (n > 0) {
            result.count += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            result.status = Noted(FailureFromErrno(errno, "write"));
            return result;
        }
        // The output queue is full: wait until it takes more, the deadline or the hang-up.
        for (;;) {
            const int left = MsLeft(deadline, bounded);
            if (bounded && left == 0) {
                result.status = FailureOf(PortError::TimedOut);
                return result;
            }
            pollfd p{m_fd, POLLOUT, 0};
            const int r = poll(&p, 1, left);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                result.status = FailureFromErrno(errno, "poll");
                return result;
            }
            if (IsHangUp(p.revents)) {
                m_hungUp = true;
                result.status = FailureOf(PortError::HungUp);
                return result;
            }
            if (p.revents & POLLOUT)
                break;
        }
    }
}

PortStatus SerialPort::Drain()
{
    if (m_fd < 0)
        return NotOpen();
    while (tcdrain(m_fd) < 0) {
        if (errno != EINTR)
            return Noted(FailureFromErrno(errno, "tcdrain"));
    }
    return {};
}

PortStatus SerialPort::Purge(bool input, bool output)
{
    if (m_fd < 0)
        return NotOpen();
    if (!input && !output)
        return {};
    if (tcflush(m_fd, input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH) < 0)
        return Noted(FailureFromErrno(errno, "tcflush"));
    return {};
}

PortStatus SerialPort::InputQueued(std::size_t& count) const
{
    return m_fd < 0 ? NotOpen() : CountQueued(m_fd, FIONREAD, "FIONREAD", count);
}

PortStatus SerialPort::OutputQueued(std::size_t& count) const
{
    return m_fd < 0 ? NotOpen() : CountQueued(m_fd, TIOCOUTQ, "TIOCOUTQ", count);
}

} // namespace port
