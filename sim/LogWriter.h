// The simulator's activity log on a descriptor (standard output), written by a thread of its
// own so that the radio never waits for its log.
//
// A log line goes into a bounded queue and Write() returns at once. When nobody reads the
// descriptor (a pipe into a program that stopped reading, a terminal on hold), the queue fills
// and further lines are dropped and counted; once lines fit again, a note with the count
// takes the place of those that were lost, so the log shows where it has a gap.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace sim {

class LogWriter
{
public:
    static constexpr std::size_t kDefaultCapacity = 1 << 20; // bytes queued, not yet written

    // The writer thread starts at once; it blocks SIGINT and SIGTERM, which belong to the
    // program's main thread. fd stays open and owned by the caller.
    explicit LogWriter(int fd, std::size_t capacity = kDefaultCapacity);
    // Finish() with a short limit.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // One line, without its newline. Never waits for the descriptor; may be called from any
    // thread.
    void Write(std::string line);
    // Writes what is queued (and the note of a last gap) and ends the thread. Waits at most
    // limit: a thread still stuck in Write() then is left to the end of the process, with the
    // state it uses kept alive. Returns whether everything was written.
    bool Finish(std::chrono::milliseconds limit);

    // Lines dropped so far because the queue was full or the descriptor failed.
    std::uint64_t Dropped() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace sim
