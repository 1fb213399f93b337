#include "sim/Pty.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace quorvane::sim {

namespace {

[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

constexpr std::size_t kMaxReadPerCall = 16 * 1024;

} // namespace

Pty::Pty(GoneHandler onGone)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0) {
        fail("posix_openpt");
    }
    char name[128];
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::ptsname_r(m_master, name, sizeof name) != 0) {
        int err = errno;
        ::close(m_master);
        errno = err;
        fail("grantpt/unlockpt/ptsname");
    }
    m_slavePath = name;

    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        int err = errno;
        ::close(m_master);
        errno = err;
        fail(m_slavePath.c_str());
    }
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    // The line settings stay with the pair while the master is open; the slave is closed
    // again and left to the PC.
    ::close(slave);
    probe();
    m_onGone = std::move(onGone);
}

Pty::~Pty()
{
    if (m_master >= 0) {
        ::close(m_master);
    }
}

bool Pty::probe()
{
    pollfd p{m_master, POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    setConnected(r >= 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0);
    return m_connected;
}

void Pty::setConnected(bool connected)
{
    const bool gone = m_connected && !connected;
    m_connected = connected;
    if (gone) {
        discardUnread();
        if (m_onGone) {
            m_onGone();
        }
    }
}

void Pty::discardUnread()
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

bool Pty::readAvailable(Bytes& out, bool hangUpSeen)
{
    std::uint8_t buf[4096];
    std::size_t total = 0;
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
            break;
        }
        // End of file or any other error: gone until the watch sees a PC again, so that an
        // error that stays cannot make the loop spin.
        setConnected(false);
        return false;
    }
    // A hang-up that poll() reported, or a failed read, may be older than the PC that now has
    // the port: a tool that closes and at once reopens it (and writes its first request) can
    // come in between. Deciding from the current state keeps that PC, and the reply to the
    // request just read reaches it. Only a full read leaves the decision to the next poll().
    if (hangUpSeen && total < kMaxReadPerCall) {
        probe();
    }
    return m_connected;
}

void Pty::write(std::span<const std::uint8_t> bytes)
{
    // Looked at before every write, both ways: a PC that opened the port since the last look
    // gets its bytes at once (the loop's watch would see it only later), and one that closed
    // it since then gets none (the loop may not have seen the hang-up yet).
    if (bytes.empty() || !probe()) {
        return;
    }
    while (m_connected && !bytes.empty()) {
        ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return; // full (EAGAIN) or hung up: dropped
        }
    }
}

} // namespace quorvane::sim
