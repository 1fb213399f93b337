// A module session open on a pseudo-terminal whose far end the test plays, a far end that
// keeps sending until told to stop, and a tap that keeps what the session tells it.
#pragma once

#include "capture/TrafficTap.h"
#include "session/ExitCode.h"
#include "session/PortSession.h"
#include "tests/support/PtyPair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sessiontest {

using ByteVector = std::vector<std::uint8_t>;

inline ByteVector BytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

inline ByteVector Joined(std::initializer_list<ByteVector> parts)
{
    ByteVector out;
    for (const ByteVector& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline session::PortSpec SpecOf(const std::string& devicePath)
{
    session::PortSpec spec;
    spec.devicePath = devicePath;
    return spec;
}

// The session opens the pseudo-terminal as it opens a serial device. Opening discards what
// the far end sent before; what it sends afterwards waits in the line until a wait reads it.
class SessionOnPty : public ::testing::Test
{
protected:
    SessionOnPty() : session(SpecOf(pty.SlavePath()))
    {
        std::ostringstream err;
        const int code = session.Open(err);
        EXPECT_EQ(code, session::kExitOk) << err.str();
    }

    // The far end sends.
    void Send(const ByteVector& bytes) const { pty.Send({bytes.begin(), bytes.end()}); }
    // All the far end has been sent so far, once the session's writes have been drained.
    ByteVector Received(std::size_t n) const
    {
        const auto got = pty.Receive(n);
        return {got.begin(), got.end()};
    }

    PtyPair pty;
    session::PortSession session;
};

// Sends the same bytes to the line as fast as it takes them, until Stop or until its own
// bound (only there so that a broken test cannot keep it going until ctest's time-out).
class Flood
{
public:
    // Writes without blocking while it runs, so that Stop never waits on a full line.
    Flood(int fd, ByteVector chunk) : m_fd(fd), m_flags(fcntl(fd, F_GETFL)), m_chunk(std::move(chunk))
    {
        fcntl(m_fd, F_SETFL, m_flags | O_NONBLOCK);
        m_thread = std::thread([this] { Run(); });
    }
    ~Flood()
    {
        Stop();
        fcntl(m_fd, F_SETFL, m_flags);
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Bytes have gone out, and the flood has not ended by its own bound.
    bool Going() const { return m_sent > 0 && !m_ranOut; }
    std::uint64_t Sent() const { return m_sent; }

private:
    void Run()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!m_stop) {
            if (std::chrono::steady_clock::now() > end) {
                m_ranOut = true;
                return;
            }
            pollfd p{m_fd, POLLOUT, 0};
            if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLOUT))
                continue;
            const ssize_t n = write(m_fd, m_chunk.data(), m_chunk.size());
            if (n > 0)
                m_sent += static_cast<std::uint64_t>(n);
        }
    }

    int m_fd;
    int m_flags;
    ByteVector m_chunk;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_ranOut = false;
    std::atomic<std::uint64_t> m_sent = 0;
    std::thread m_thread;
};

// What the session hands a recording: each run read, each message written.
class KeptTap : public capture::TrafficTap
{
public:
    void OnReceived(std::span<const std::uint8_t> bytes) override
    {
        received.insert(received.end(), bytes.begin(), bytes.end());
    }
    void OnSent(std::span<const std::uint8_t> bytes) override { sent.emplace_back(bytes.begin(), bytes.end()); }

    ByteVector received;
    std::vector<ByteVector> sent;
};

} // namespace sessiontest
