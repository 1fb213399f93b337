// The receive pace of a serial device: while bytes keep coming, a wait reports them at most
// every 20 ms, so a slow line wakes the reader (and the owner it hands the bytes to) at most
// about 50 times a second however finely the driver passes them on, much as a USB adapter's
// latency timer gathers them. The first byte after a quiet spell is reported at once, and
// every byte at most 20 ms after it arrived: within a frame of a 50 Hz screen.
//
// A drain of kBusyLineBytes or more between two waits marks a busy line, whose next wait is
// not paced: the owner's handling of the last bytes has already gathered the next ones. A
// faster line is paced for less than 20 ms: for the time in which that many bytes came at
// the rate of the last drain, so that a fast line does not fill the driver's queue while its
// reader rests.
//
// The reader thread calls all three; NoteRead may also come from another thread (a second
// reader), hence the atomics. Times are steady-clock nanoseconds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

inline constexpr auto kReceivePace = std::chrono::milliseconds(20);
inline constexpr std::int64_t kBusyLineBytes = 256;

class ReceivePace
{
public:
    // Bytes taken off the device by a read.
    void NoteRead(std::int64_t bytes) { m_readSinceWait.fetch_add(bytes, std::memory_order_relaxed); }
    // A wait begins at nowNs: how long it rests before watching the device, 0 for not at
    // all. Paced only after a drain that read something and not a flood's worth: a report
    // whose bytes another reader took delivered nothing.
    std::int64_t RestBeforeWait(std::int64_t nowNs);
    // A wait reported received bytes at nowNs.
    void NoteReport(std::int64_t nowNs);

private:
    // Bytes read since the last wait began (the drain before a wait), when a wait last
    // reported bytes and the time from the report before it.
    std::atomic<std::int64_t> m_readSinceWait{0};
    std::atomic<std::int64_t> m_lastReportNs{0};
    std::atomic<std::int64_t> m_reportIntervalNs{0};
};

} // namespace platform
