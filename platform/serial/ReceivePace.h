// The receive pace of a serial device: how long a wait for received bytes rests before it
// watches the device, so that the bytes that come meanwhile are reported together. The
// figures are the program's (SetReceivePace); this is the mechanism only.
//
// While bytes keep coming, a wait reports them at most every `pace` after the report before;
// the first byte after a quiet spell is reported at once. Once reports have kept coming for
// `steadyAfter` (a steady stream), the rest lasts `steadyPace` instead; a report more than
// `streamGap` after the one before begins a new stream. A drain of `busyLineBytes` or more
// between two waits marks a busy line, whose next wait is not paced: the owner's handling of
// the last bytes has already gathered the next ones. A faster line is paced for less than
// the pace: for the time in which that many bytes came at the rate of the last drain, so
// that a fast line does not fill the driver's queue while its reader rests.
//
// The reader thread calls all three; NoteRead may also come from another thread (a second
// reader), hence the atomics. Times are steady-clock nanoseconds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

// All zero (the default): no wait rests.
struct ReceivePaceFigures
{
    std::chrono::nanoseconds pace{0};
    std::chrono::nanoseconds steadyPace{0};
    std::chrono::nanoseconds steadyAfter{0};
    std::chrono::nanoseconds streamGap{0};
    std::int64_t busyLineBytes = 0;
};

// The figures that the devices opened from now on are paced by. From any thread; a device
// keeps the figures it was opened with.
void SetReceivePace(const ReceivePaceFigures& figures);
ReceivePaceFigures CurrentReceivePace();

class ReceivePace
{
public:
    explicit ReceivePace(const ReceivePaceFigures& figures);

    // Bytes taken off the device by a read.
    void NoteRead(std::int64_t bytes) { m_readSinceWait.fetch_add(bytes, std::memory_order_relaxed); }
    // A wait begins at nowNs: how long it rests before watching the device, 0 for not at
    // all. Paced only after a drain that read something and not a busy line's worth: a
    // report whose bytes another reader took delivered nothing.
    std::int64_t RestBeforeWait(std::int64_t nowNs);
    // A wait reported received bytes at nowNs.
    void NoteReport(std::int64_t nowNs);

private:
    const std::int64_t m_paceNs;
    const std::int64_t m_steadyPaceNs;
    const std::int64_t m_steadyAfterNs;
    const std::int64_t m_streamGapNs;
    const std::int64_t m_busyLineBytes;
    // Bytes read since the last wait began (the drain before a wait), when a wait last
    // reported bytes, the time from the report before it, and when the stream of reports
    // that the last one belongs to began.
    std::atomic<std::int64_t> m_readSinceWait{0};
    std::atomic<std::int64_t> m_lastReportNs{0};
    std::atomic<std::int64_t> m_reportIntervalNs{0};
    std::atomic<std::int64_t> m_streamStartNs{0};
};

} // namespace platform
