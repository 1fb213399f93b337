#include "sim/Pty.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace sim {

namespace {

[[noreturn]] void Fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

constexpr std::size_t kMaxReadPerCall = 16 * 1024;

// Whether no PC has the slave open now: the master reports a hang-up.
bool HungUp(int master)
{
    pollfd p{master, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

Pty::Pty(GoneHandler onGone, std::size_t maxPending) : m_maxPending(maxPending)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0) {
        Fail("posix_openpt");
    }
    char name[128];
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::ptsname_r(m_master, name, sizeof name) != 0) {
        int err = errno;
        ::close(m_master);
        errno = err;
        Fail("grantpt/unlockpt/ptsname");
    }
    m_slavePath = name;

    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        int err = errno;
        ::close(m_master);
        errno = err;
        Fail(m_slavePath.c_str());
    }
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    // The line settings stay with the pair while the master is open; the slave is closed
    // again and left to the PC.
    ::close(slave);
    Probe();
    m_onGone = std::move(onGone);
}

Pty::~Pty()
{
    if (m_master >= 0) {
        ::close(m_master);
    }
}

bool Pty::Probe()
{
    return Look(true);
}

bool Pty::Look(bool unreadCounts)
{
    pollfd p{m_master, POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    const bool open = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
    // A PC that opened the port, wrote and closed it again between two looks (a script's
    // echo into the port) has left its bytes in the master's input: it counts as there until
    // they are read, so that the module hears them; the read then finds it gone.
    const bool leftBytes = unreadCounts && (p.revents & POLLIN) != 0 && (p.revents & (POLLERR | POLLNVAL)) == 0;
    SetConnected(r >= 0 && (open || leftBytes));
    return m_connected;
}

void Pty::SetConnected(bool connected)
{
    const bool gone = m_connected && !connected;
    m_connected = connected;
    if (gone) {
        // What waited for the PC that left is not for the next one.
        m_pending.clear();
        m_pendingFrom = 0;
        DiscardUnread();
        if (m_onGone) {
            m_onGone();
        }
    }
}

void Pty::DiscardUnread()
{
    // The pair keeps what the PC left unread across the slave's last close, and the next
    // opener would read it. No flush through the master reaches that queue; only one through
    // a slave descriptor does, so one is opened for the moment. When a new PC has already
    // opened the port exclusively, the open fails and its queue is left as it is.
    int slave = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave >= 0) {
        ::tcflush(slave, TCIFLUSH);
        ::close(slave);
    }
}

bool Pty::ReadAvailable(ByteVector& out, bool hangUpSeen)
{
    std::uint8_t buf[4096];
    std::size_t total = 0;
    bool closedEmpty = false; // the read found the PC gone with nothing left to read
    while (total < kMaxReadPerCall) {
        ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
            total += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        if (n < 0 && errno == EIO) {
            // The last slave descriptor was closed: the PC has gone, unless another one has
            // opened the port since (the look below).
            hangUpSeen = true;
            closedEmpty = total == 0;
            break;
        }
        // End of file or any other error: gone until the watch sees a PC again, so that an
        // error that stays cannot make the loop spin.
        SetConnected(false);
        return false;
    }
    // A hang-up that poll() reported, or a failed read, may be older than the PC that now has
    // the port: a tool that closes and at once reopens it (and writes its first request) can
    // come in between. Deciding from the current state keeps that PC, and the reply to the
    // request just read reaches it. Only a full read leaves the decision to the next poll().
    // After a read that found nothing left, input reported now is a new PC's only when the
    // port is open; counting it otherwise could keep a gone PC there for ever.
    if (hangUpSeen && total < kMaxReadPerCall) {
        Look(!closedEmpty);
    }
    return m_connected;
}

bool Pty::Write(std::span<const std::uint8_t> bytes)
{
    // Looked at before every write, both ways: a PC that opened the port since the last look
    // gets its bytes at once (the loop's watch would see it only later), and one that closed
    // it since then gets none (the loop may not have seen the hang-up yet).
    if (bytes.empty()) {
        return m_connected;
    }
    if (!Probe()) {
        return false;
    }
    // Behind what waits already, so that the PC gets the bytes in order.
    if (Flush()) {
        const std::size_t room = m_maxPending - std::min(m_maxPending, m_pending.size() - m_pendingFrom);
        const std::size_t kept = std::min(room, bytes.size());
        m_pending.insert(m_pending.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept));
        m_dropped += bytes.size() - kept;
        return true;
    }
    bool wrote = false;
    while (m_connected && !bytes.empty()) {
        const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            wrote = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const std::size_t kept = std::min(m_maxPending, bytes.size());
            m_pending.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept));
            m_pendingFrom = 0;
            m_dropped += bytes.size() - kept;
            break;
        } else {
            // Hung up since the look: the bytes are for nobody. Any other failure loses them
            // for a PC that is still there, and that is said.
            if (Probe()) {
                m_dropped += bytes.size();
            }
            break;
        }
    }
    if (wrote) {
        TakeBackFromGonePc();
    }
    return m_connected;
}

void Pty::TakeBackFromGonePc()
{
    // The look before a write finds a PC there also when it has just closed the port: it
    // left bytes that the module has not read yet, or it closed between the look and the
    // write. What went into the pair then waits for the next opener, who may come before
    // the loop reads those bytes and sees the hang-up; it is taken out at once instead, so
    // that a PC that opens the port once the module has handed the bytes over gets none.
    if (HungUp(m_master)) {
        DiscardUnread();
    }
}

bool Pty::Flush()
{
    bool wrote = false;
    while (m_connected && HasPending()) {
        const ssize_t n = ::write(m_master, m_pending.data() + m_pendingFrom, m_pending.size() - m_pendingFrom);
        if (n > 0) {
            m_pendingFrom += static_cast<std::size_t>(n);
            wrote = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            // A PC found gone takes its queue with it; one still there gets nothing of it,
            // rather than a write that fails again at every poll().
            if (Probe()) {
                m_dropped += m_pending.size() - m_pendingFrom;
                m_pendingFrom = m_pending.size();
            }
            break;
        }
    }
    if (wrote) {
        TakeBackFromGonePc();
    }
    if (!HasPending() || m_pendingFrom > m_pending.size() / 2) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_pendingFrom));
        m_pendingFrom = 0;
    }
    return HasPending();
}

std::size_t Pty::TakeDropped()
{
    return std::exchange(m_dropped, 0);
}

} // namespace sim
