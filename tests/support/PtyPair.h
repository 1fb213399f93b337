// A pseudo-terminal standing in for a serial device: the port under test opens the slave
// through QUORVANE_COM1, the test plays the far end on the master.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

class PtyPair
{
public:
    PtyPair()
    {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
        m_path = name;
        // Raw at once: bytes written before the port applies its own settings are not
        // echoed or translated.
        termios tio{};
        tcgetattr(m_slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_slave, TCSANOW, &tio);
        setenv("QUORVANE_COM1", m_path.c_str(), 1);
    }
    ~PtyPair()
    {
        unsetenv("QUORVANE_COM1");
        CloseMaster();
        if (m_slave >= 0)
            close(m_slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return m_path; }
    // The speed the line is set to now, by whoever holds the device.
    speed_t LineSpeed() const
    {
        termios tio{};
        tcgetattr(m_slave, &tio);
        return cfgetospeed(&tio);
    }
    int Master() const { return m_master; }

    // The far end sends.
    void Send(const std::vector<unsigned char>& bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ASSERT_GT(n, 0) << std::strerror(errno);
            done += static_cast<size_t>(n);
        }
    }

    // The far end receives exactly n bytes (waiting for them as long as the test allows).
    std::vector<unsigned char> Receive(size_t n) const
    {
        std::vector<unsigned char> out;
        while (out.size() < n) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0)
                break;
            unsigned char buf[512];
            ssize_t got = read(m_master, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0)
                break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }

    // Whatever the far end has received so far, without waiting.
    std::vector<unsigned char> ReceiveAvailable() const
    {
        std::vector<unsigned char> out;
        for (;;) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
                return out;
            unsigned char buf[512];
            ssize_t got = read(m_master, buf, sizeof buf);
            if (got <= 0)
                return out;
            out.insert(out.end(), buf, buf + got);
        }
    }

    // The device goes away, as an unplugged adapter does.
    void CloseMaster()
    {
        if (m_master >= 0)
            close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};
