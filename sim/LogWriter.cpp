#include "sim/LogWriter.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr std::chrono::milliseconds kFinishOnDestruction{2000};

std::string GapNote(std::uint64_t lines)
{
    return "quorvane-sim: " + std::to_string(lines) + " log lines dropped (standard output was not read)\n";
}

} // namespace

struct LogWriter::State
{
    const int fd;
    const std::size_t capacity;
    std::mutex mutex;
    std::condition_variable wake;     // lines queued, or finishing
    std::condition_variable finished; // the thread has written everything and ends
    std::deque<std::string> queue;
    std::size_t queuedBytes = 0;
    std::uint64_t gap = 0; // dropped since the last line that was queued
    std::uint64_t dropped = 0;
    bool broken = false; // the descriptor failed: nothing more is written
    bool finishing = false;
    bool done = false;

    State(int f, std::size_t c) : fd(f), capacity(c) {}

    // Blocking writes: only this thread waits for the reader.
    bool WriteAll(const std::string& text)
    {
        std::size_t off = 0;
        while (off < text.size()) {
            ssize_t n = ::write(fd, text.data() + off, text.size() - off);
            if (n > 0) {
                off += static_cast<std::size_t>(n);
            } else if (!(n < 0 && errno == EINTR)) {
                return false;
            }
        }
        return true;
    }

    void Run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !queue.empty() || finishing; });
            if (queue.empty()) {
                if (gap > 0 && !broken) {
                    queue.push_back(GapNote(gap));
                    gap = 0;
                    continue;
                }
                done = true;
                finished.notify_all();
                return;
            }
            std::string batch;
            for (const std::string& line : queue) {
                batch += line;
            }
            std::size_t lines = queue.size();
            queue.clear();
            queuedBytes = 0;
            lock.unlock();
            bool ok = WriteAll(batch);
            lock.lock();
            if (!ok && !broken) {
                // A reader that has gone for good (EPIPE with SIGPIPE ignored, a closed
                // descriptor): what was in this batch, and everything after, is lost.
                broken = true;
                dropped += lines;
            }
        }
    }
};

LogWriter::LogWriter(int fd, std::size_t capacity) : m_state(std::make_shared<State>(fd, capacity))
{
    m_thread = std::thread([state = m_state] {
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        state->Run();
    });
}

LogWriter::~LogWriter()
{
    Finish(kFinishOnDestruction);
}

void LogWriter::Write(std::string line)
{
    line += '\n';
    std::lock_guard lock(m_state->mutex);
    State& s = *m_state;
    if (s.finishing || s.broken || s.queuedBytes + line.size() > s.capacity) {
        ++s.gap;
        ++s.dropped;
        return;
    }
    if (s.gap > 0) {
        // The note may take the queue a little over its capacity: it is what tells the reader
        // that lines are missing.
        std::string note = GapNote(s.gap);
        s.queuedBytes += note.size();
        s.queue.push_back(std::move(note));
        s.gap = 0;
    }
    s.queuedBytes += line.size();
    s.queue.push_back(std::move(line));
    s.wake.notify_one();
}

bool LogWriter::Finish(std::chrono::milliseconds limit)
{
    if (!m_thread.joinable()) {
        return true;
    }
    bool done = false;
    bool broken = false;
    {
        std::unique_lock lock(m_state->mutex);
        m_state->finishing = true;
        m_state->wake.notify_one();
        done = m_state->finished.wait_for(lock, limit, [this] { return m_state->done; });
        broken = m_state->broken;
    }
    if (done) {
        m_thread.join();
    } else {
        m_thread.detach(); // still blocked in Write(); it holds its own reference to the state
    }
    return done && !broken;
}

std::uint64_t LogWriter::Dropped() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->dropped;
}

} // namespace sim
