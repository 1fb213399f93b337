// A recording of serial traffic to a pcapng file (capture/Pcapng.h), fed from the threads that
// move the bytes and written by a thread of its own.
//
// Usage:
//   std::string error;
//   auto rec = capture::Recorder::Create("session.pcapng", "quorvane 1.0", error);
//   const auto port = rec->AddInterface({kLinkType, "/dev/ttyUSB0", "9600 8-N-1"});
//   rec->Record(port, Direction::Inbound, bytes, Boundary::Continues);   // the reader's chunk
//   rec->Record(port, Direction::Outbound, bytes, Boundary::Ends);       // one write
//   rec->Stop();
//
// Record cuts the bytes into units (UnitSplitter, one per port and direction) and stamps each
// unit, when its last byte comes, with the time in microseconds: the wall clock at Create,
// advanced by the steady clock, so the stamps never go back even when the wall clock is set.
// Record only appends the unit's block to a buffer; the writer thread writes the buffer at
// least once a second (and sooner when it grows past 64 KiB). Record never waits for the disk.
//
// A failed write (a full disk, an I/O error) or a disk that does not keep up (more than 16 MiB
// waiting) ends the recording: the file is closed, later bytes are ignored, and the failure
// handler is called once, on the writer thread, with the reason. Everything written before the
// failure stays a readable capture, up to the last whole block.
//
// Record and Stop may be called from any thread.
#pragma once

#include "capture/Pcapng.h"
#include "capture/UnitSplitter.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

    // Creates (or empties) the file and starts the writer. Null with error set (the reason,
    // from the system) when the file cannot be opened for writing.
    static std::unique_ptr<Recorder> Create(const std::filesystem::path& path, std::string_view application,
                                            std::string& error, Limits limits);
    static std::unique_ptr<Recorder> Create(const std::filesystem::path& path, std::string_view application,
                                            std::string& error)
    {
        return Create(path, application, error, Limits{});
    }
    ~Recorder(); // Stop()
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Called at most once, on the writer thread. Set it before the first Record.
    void OnFailure(FailureHandler handler);

    std::uint32_t AddInterface(const Interface& interface);
    void Record(std::uint32_t interface, Direction direction, Bytes bytes, Boundary boundary);
    // Gives held bytes as units, writes everything, closes the file and ends the writer.
    // Returns the failure's reason, or an empty string when everything was written.
    std::string Stop();

    bool Failed() const;
    std::uint64_t UnitsRecorded() const;

private:
    Recorder(int fd, Limits limits);
    void Run();
    void FlushHeld(); // with m_mutex held
    void Append(std::uint32_t interface, Direction direction, Bytes unit);
    std::uint64_t NowUs() const;
    // Writes all of bytes; 0 or errno.
    int WriteAll(const std::vector<std::uint8_t>& bytes);
    void Fail(const std::string& reason); // with m_mutex held

    struct Port
    {
        UnitSplitter in;
        UnitSplitter out;
    };

    const Limits m_limits;
    const std::chrono::system_clock::time_point m_wallStart;
    const std::chrono::steady_clock::time_point m_steadyStart;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_fd;
    std::vector<std::uint8_t> m_waiting;
    std::vector<Port> m_ports;
    std::uint64_t m_lastStampUs = 0;
    std::uint64_t m_units = 0;
    bool m_stopping = false;
    bool m_failed = false;
    std::string m_failure;
    FailureHandler m_onFailure;
    std::thread m_writer;
};

// "9600 8-N-1": the line settings as the interface description shows them. parity 0..4 is
// N, O, E, M, S; stopBits 0, 1, 2 are 1, 1.5, 2 stop bits (the platform's DCB values).
std::string LineSettingsText(int baud, int dataBits, int parity, int stopBits);

} // namespace capture
