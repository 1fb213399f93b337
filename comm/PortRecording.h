// A recording of one port's traffic to a pcapng file: the port's tap (comm/TrafficTap.h)
// feeding a capture::Recorder, with one interface named by the port's device path and
// described by its line settings.
//
// Usage:
//   std::string error;
//   auto rec = CPortRecording::Start(m_port, "traffic.pcapng", error);   // null: error says why
//   rec->OnEnded([](const std::string& reason) { ... });  // the port closed ("") or a write failed
//   rec->Stop();                                           // the operator's end; no OnEnded
//
// The recording ends by itself when the port closes (OnEnded with an empty reason, on the
// closing thread) or when the file cannot be written (OnEnded with the reason, on the
// recorder's writer thread; the port goes on untouched, and Stop is then still to be called
// to let go of the port).
#pragma once

#include "capture/Recorder.h"
#include "comm/RS232.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CPortRecording : public CTrafficTap, public std::enable_shared_from_this<CPortRecording>
{
public:
    using EndedHandler = std::function<void(const std::string& reason)>;

    // The port must be open. The recording starts with the next byte.
    static std::shared_ptr<CPortRecording> Start(CRS232& port, const std::filesystem::path& path, std::string& error);
    // Called once, on whichever thread ended the recording (the writer's, the reader's). The
    // writer runs from Start on, so a recording may end before its handler is set: that
    // end is kept and handed to the handler as it is set.
    void OnEnded(EndedHandler handler);
    // Detaches from the port and closes the file. Returns the reason of a failure, if any.
    std::string Stop();
    std::uint64_t UnitsRecorded() const { return m_recorder->UnitsRecorded(); }

    void OnReceived(std::span<const std::uint8_t> bytes) override;
    void OnSent(std::span<const std::uint8_t> bytes) override;
    void OnClosed() override;

    // The application's name in the capture's section header.
    static constexpr const char* kApplication = "Quorvane 1.0";

private:
    CPortRecording(CRS232& port, std::unique_ptr<capture::Recorder> recorder);

    CRS232& m_port;
    std::unique_ptr<capture::Recorder> m_recorder;
    std::uint32_t m_interface = 0;
    void NotifyEnded(const std::string& reason);

    std::mutex m_handlerMutex; // m_onEnded and m_pendingEnd, set and read on different threads
    EndedHandler m_onEnded;
    std::optional<std::string> m_pendingEnd; // an end that came before the handler
    std::atomic<bool> m_ended{false};        // the end was reported or Stop ran: no second report
    std::atomic<bool> m_portGone{false};     // the port closed: it may no longer exist
};
