// A recording of serial traffic to a pcapng file (capture/Pcapng.h), fed from the threads that
// move the bytes and written by a thread of its own.
//
// Usage:
//   std::string error;
//   auto rec = capture::Recorder::Create("session.pcapng", "quorvane 1.0", error);
//   const auto port = rec->AddInterface({kLinkType, "/dev/ttyUSB0", "9600 8-N-1"});
//   rec->Record(port, Direction::Inbound, bytes, Boundary::Continues);   // the reader's chunk
//   rec->Record(port, Direction::Outbound, bytes, Boundary::Ends);       // one write
//   rec->Stop();                                   // returns at once; the writer finishes
//   const auto failure = rec->WaitFinished(5s);    // where the caller may wait (a CLI)
//
// Record cuts the bytes into units (UnitSplitter, one per port and direction) and stamps each
// unit, when its last byte comes, with the time in microseconds: the wall clock at Create,
// advanced by the steady clock, so the stamps never go back even when the wall clock is set.
// Record only appends the unit's block to a buffer; the writer thread writes the buffer at
// least once a second (and sooner when it grows past 64 KiB). Neither Record nor Stop waits
// for the disk.
//
// The file must be a regular file: it is opened without blocking (a FIFO nobody reads would
// otherwise hold the opening thread), and a FIFO, a device or a directory is refused, so that a
// recording never goes into a serial port or waits for a reader.
//
// A failed write (a full disk, an I/O error) or a disk that does not keep up (more than 16 MiB
// waiting, checked where a unit is queued, so memory stays bounded even while a write hangs)
// ends the recording: later bytes are ignored, and the failure handler is called once with the
// reason, on the thread that found the failure (the writer, or the one whose unit did not
// fit). Everything written before the failure stays a readable capture, up to the last whole
// block.
//
// The writer thread shares the recording's state and owns it after Stop: it writes what
// waits, closes the file and ends by itself, also when the Recorder is gone. WaitForWriters
// lets a program that ends wait, with a bound, for the writers still finishing, so that a
// normal exit does not cut a file short.
//
// Record and Stop may be called from any thread.
#pragma once

#include "capture/Pcapng.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace capture {

enum class Boundary {
    Continues, // the bytes are a piece of a stream: a unit may go on in the next piece
    Ends,      // the bytes end here (one whole write): what is held becomes a unit now
};

class Recorder
{
public:
    using FailureHandler = std::function<void(const std::string& reason)>;

    struct Limits
    {
        std::chrono::milliseconds flushInterval{500};
        std::size_t writeAt = 64 * 1024;           // bytes waiting that wake the writer early
        std::size_t maxWaiting = 16 * 1024 * 1024; // bytes waiting that end the recording
    };

    // Creates (or empties) the regular file and starts the writer. Null with error set (the
    // reason, from the system, or "not a regular file ...") when it cannot be opened for
    // writing. Never blocks on the file.
    static std::unique_ptr<Recorder> Create(const std::filesystem::path& path, std::string_view application,
                                            std::string& error, Limits limits);
    static std::unique_ptr<Recorder> Create(const std::filesystem::path& path, std::string_view application,
                                            std::string& error)
    {
        return Create(path, application, error, Limits{});
    }
    // Records into a descriptor already open for writing (in blocking mode), which the
    // recorder takes over and closes: a file its caller opened, or in tests a pipe.
    static std::unique_ptr<Recorder> Create(int fd, std::string_view application, Limits limits);
    ~Recorder(); // Stop(); does not wait
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Called at most once, on the thread that found the failure, never under the recorder's
    // lock. A failure found before the handler is set is handed to it as it is set.
    void OnFailure(FailureHandler handler);

    std::uint32_t AddInterface(const Interface& interface);
    void Record(std::uint32_t interface, Direction direction, Bytes bytes, Boundary boundary);
    // Gives what is held as units now (a frame cut short becomes other bytes), as at the end
    // of the line: for a port that closes while the recording goes on.
    void CutHeldUnits();
    // Gives held bytes as units and ends the recording; the writer thread writes everything,
    // closes the file and ends by itself. Returns at once.
    void Stop();
    // Waits at most bound for the writer to close the file after Stop: the failure's reason,
    // or an empty string when everything was written; nothing while the writer still writes.
    std::optional<std::string> WaitFinished(std::chrono::milliseconds bound) const;

    bool Failed() const;
    std::uint64_t UnitsRecorded() const;

    // Waits at most bound for every writer of the process to end (the recordings not yet
    // stopped keep theirs running): true when none is left.
    static bool WaitForWriters(std::chrono::milliseconds bound);

    struct State; // shared by the recorder and its writer thread

private:
    explicit Recorder(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

// "9600 8-N-1": the line settings as the interface description shows them. parity 0..4 is
// N, O, E, M, S; stopBits 0, 1, 2 are 1, 1.5, 2 stop bits (the platform's DCB values).
std::string LineSettingsText(int baud, int dataBits, int parity, int stopBits);

} // namespace capture
