// A reader for a FIFO or a pipe that a step under test should never wait for.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

// A reader for a FIFO or pipe that some step should never wait for: after a generous while
// (or at Now) it opens it if need be and reads everything until its writer closes, so that a
// step that waits after all ends and the test fails instead of hanging.
class FifoRescue
{
public:
    explicit FifoRescue(std::filesystem::path fifo) : m_fifo(std::move(fifo)), m_thread([this] { Run(); }) {}
    explicit FifoRescue(int fd) : m_fd(fd), m_thread([this] { Run(); }) {}
    ~FifoRescue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    // Reads at once, until the writer closes.
    void Now()
    {
        {
            std::lock_guard lock(m_mutex);
            m_now = true;
        }
        m_wake.notify_one();
        m_thread.join();
        m_thread = std::thread([] {});
    }
    bool Came() const { return m_came; }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::seconds(10), [&] { return m_done || m_now; }) && m_done)
            return;
        lock.unlock();
        m_came = !m_now;
        const int fd = m_fd >= 0 ? m_fd : ::open(m_fifo.c_str(), O_RDONLY | O_CLOEXEC);
        // Until the writer closes, or the rescue ends (a writer that keeps it open, when the
        // test has failed already).
        char buf[65536];
        for (pollfd p{fd, POLLIN, 0}; fd >= 0;) {
            if (::poll(&p, 1, 100) == 0) {
                if (m_done)
                    break;
                continue;
            }
            if (::read(fd, buf, sizeof buf) <= 0)
                break;
        }
        if (m_fd < 0 && fd >= 0)
            ::close(fd);
    }

    std::filesystem::path m_fifo;
    int m_fd = -1;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_done{false};
    bool m_now = false;
    std::atomic<bool> m_came{false};
    std::thread m_thread;
};

} // namespace testsupport
