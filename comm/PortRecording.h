// A recording of one port's traffic to a pcapng file: the port's tap (capture/TrafficTap.h)
// feeding a capture::Recorder, with one interface named by the port's device path and
// described by its line settings.
//
// Usage:
//   std::string error;
//   auto rec = CPortRecording::Start(m_port, "traffic.pcapng", error);   // null: error says why
//   rec->OnEnded([](const std::string& reason) { ... });  // the port closed ("") or a write failed
//   rec->Stop();                                           // the operator's end; returns at once
//
// The recording ends by itself when the port closes (OnEnded with an empty reason, on the
// closing thread) or when the file cannot be written (OnEnded with the reason, on the thread
// that found it; the port goes on untouched, and Stop is then still to be called to let go of
// the port). Nothing here waits for the disk: after Stop or a close the recorder's writer
// thread writes what is left and closes the file by itself, and a write that fails then is
// still reported to OnEnded, also when this object is gone.
//
// A device that goes away: Hold before the port is closed keeps the recording (the port's
// close no longer ends it), Resume once the same port is open again goes on recording into
// the same file and interface.
#pragma once

#include "capture/Recorder.h"
#include "capture/TrafficTap.h"
#include "comm/RS232.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CPortRecording : public capture::TrafficTap, public std::enable_shared_from_this<CPortRecording>
{
public:
    using EndedHandler = std::function<void(const std::string& reason)>;

    // The port must be open. The recording starts with the next byte. The file must be a
    // regular file (or a new name); it is opened without blocking.
    static std::shared_ptr<CPortRecording> Start(CRS232& port, const std::filesystem::path& path, std::string& error);
    // Called on whichever thread ended the recording (the writer's, the reader's, the
    // closing one). The writer runs from Start on, so a recording may end before its handler
    // is set: such ends are kept and handed to the handler as it is set.
    void OnEnded(EndedHandler handler);
    // Detaches from the port and ends the recording. Returns at once; WaitFinished waits for
    // the file.
    void Stop();
    // After Stop: at most bound for the writer to close the file; the failure's reason, ""
    // when all was written, nothing when the writer still writes.
    std::optional<std::string> WaitFinished(std::chrono::milliseconds bound) const
    {
        return m_recorder->WaitFinished(bound);
    }
    // The port's device went away and the port is about to close: the recording lets go of
    // the port and waits (a frame cut short by the loss becomes other bytes).
    void Hold();
    // The port is open again on the same device with the same settings: recording goes on.
    void Resume();
    bool Held() const { return m_held; }
    std::uint64_t UnitsRecorded() const { return m_recorder->UnitsRecorded(); }

    void OnReceived(std::span<const std::uint8_t> bytes) override;
    void OnSent(std::span<const std::uint8_t> bytes) override;
    void OnClosed() override;

    // The application's name in the capture's section header.
    static constexpr const char* kApplication = "Quorvane 1.0";

private:
    // The ends to report, shared with the recorder's failure handler, which may run after
    // this object is gone.
    struct Ends
    {
        void Set(EndedHandler handler);
        void Notify(const std::string& reason);

        std::mutex mutex; // the handler is set and the ends come on different threads
        EndedHandler handler;
        std::vector<std::string> pending; // ends that came before the handler
    };

    CPortRecording(CRS232& port, std::unique_ptr<capture::Recorder> recorder);

    CRS232& m_port;
    std::unique_ptr<capture::Recorder> m_recorder;
    std::optional<capture::RecordingTap> m_units; // the traffic as the recorder's units
    std::shared_ptr<Ends> m_ends = std::make_shared<Ends>();
    std::atomic<bool> m_stopped{false};  // Stop ran or the port closed: the close is not reported again
    std::atomic<bool> m_portGone{false}; // the port closed: it may no longer exist
    std::atomic<bool> m_held{false};
};
