#include "support/sim_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace simtest {

Bytes bytes(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

std::string text(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

std::string hex(const Bytes& b)
{
    std::string out;
    char buf[4];
    for (std::uint8_t v : b) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", v);
        out += buf;
    }
    return out;
}

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) {
            return pred();
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-sim-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
        m_path = pattern;
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    if (!m_path.empty()) {
        std::filesystem::remove_all(m_path, ec);
    }
}

PcPort::PcPort(const std::string& path)
{
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        return;
    }
    termios tio{};
    ::tcgetattr(m_fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_fd, TCSANOW, &tio);
}

PcPort::~PcPort()
{
    close();
}

void PcPort::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void PcPort::write(const Bytes& b) const
{
    std::size_t done = 0;
    while (m_fd >= 0 && done < b.size()) {
        ssize_t n = ::write(m_fd, b.data() + done, b.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

namespace {

Bytes readWhile(int fd, const std::function<bool(const Bytes&)>& more, std::chrono::milliseconds limit)
{
    Bytes out;
    auto end = std::chrono::steady_clock::now() + limit;
    while (fd >= 0 && more(out)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        std::uint8_t buf[512];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
        }
    }
    return out;
}

} // namespace

Bytes PcPort::read(std::size_t count, std::chrono::milliseconds limit) const
{
    return readWhile(
        m_fd, [count](const Bytes& b) { return b.size() < count; }, limit);
}

Bytes PcPort::readUntilEnd(const Bytes& tail, std::chrono::milliseconds limit) const
{
    return readWhile(
        m_fd,
        [&tail](const Bytes& b) {
            return b.size() < tail.size() || !std::equal(tail.begin(), tail.end(), b.end() - tail.size());
        },
        limit);
}

Bytes PcPort::readFor(std::chrono::milliseconds span) const
{
    return readWhile(
        m_fd, [](const Bytes&) { return true; }, span);
}

bool PcPort::sync() const
{
    write("$?\r");
    Bytes reply = read(33);
    return reply.size() == 33 && reply.back() == '\r';
}

} // namespace simtest
