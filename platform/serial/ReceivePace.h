// The receive pace of a serial device: while bytes keep coming, a wait reports them at most
// every 20 ms, so a slow line wakes the reader (and the owner it hands the bytes to) at most
// about 50 times a second however finely the driver passes them on, much as a USB adapter's
// latency timer gathers them. The first byte after a quiet spell is reported at once, and
// every byte at most 20 ms after it arrived (within a frame of a 50 Hz screen) until the
// line has kept coming for a while.
//
// A line that has kept coming for kSteadyAfter (a steady stream, such as a module passing on
// a busy radio channel) is reported every 100 ms instead: once per picture of the dialog,
// whose cadence is also 100 ms, so that the delivery paints the picture and the picture
// shows every byte up to it, and the reader and the owner wake 10 times a second instead of
// 50. Each such wake-up costs the same whatever it carries, and at the line rate they were
// most of the program's CPU. A byte still shows at most one picture's interval after it
// arrived, as with a shorter pace and the same cadence of pictures. The first 200 ms of a
// stream keep the short pace: a reply or an echoed packet, which comes after a quiet spell
// and lasts a few tens of milliseconds, is seen within 20 ms of its last byte as before, so
// round-trip times keep their resolution. A report more than kStreamGap after the one
// before begins a new stream.
//
// A drain of kBusyLineBytes or more between two waits marks a busy line, whose next wait is
// not paced: the owner's handling of the last bytes has already gathered the next ones. A
// faster line is paced for less than the pace: for the time in which that many bytes came
// at the rate of the last drain, so that a fast line does not fill the driver's queue while
// its reader rests.
//
// The reader thread calls all three; NoteRead may also come from another thread (a second
// reader), hence the atomics. Times are steady-clock nanoseconds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

inline constexpr auto kReceivePace = std::chrono::milliseconds(20);
inline constexpr auto kSteadyReceivePace = std::chrono::milliseconds(100);
inline constexpr auto kSteadyAfter = std::chrono::milliseconds(200);
// Longer than a steady report's interval (its pace, and the wait for a byte after it).
inline constexpr auto kStreamGap = kSteadyReceivePace + kReceivePace;
// Above what a steady pace gathers at 38400 bit/s (384 bytes), so that such a stream stays
// paced.
inline constexpr std::int64_t kBusyLineBytes = 512;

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
    // reported bytes, the time from the report before it, and when the stream of reports
    // that the last one belongs to began.
    std::atomic<std::int64_t> m_readSinceWait{0};
    std::atomic<std::int64_t> m_lastReportNs{0};
    std::atomic<std::int64_t> m_reportIntervalNs{0};
    std::atomic<std::int64_t> m_streamStartNs{0};
};

} // namespace platform
