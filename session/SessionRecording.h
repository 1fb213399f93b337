// --pcapng FILE of monitor and linktest: the traffic of the command's port recorded to a
// pcapng file (docs/capture.md) from the opening of the port to the end of the command: the
// session's tap feeds a capture::Recorder, with one interface named by the device path and
// described by the line settings; each run of bytes read is a piece of the inbound stream,
// each message written one outbound unit. A file that cannot be written ends the recording,
// never the command: the reason is reported at the end, and the command exits 6.
//
// Several ports (linktest with --port given more than once) share one file: one interface
// per port, in the order given, each session with its own tap. The recorder takes the
// sessions' threads' units under its own lock.
#pragma once

#include "capture/Recorder.h"
#include "capture/TrafficTap.h"
#include "session/PortSession.h"

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace session {

class SessionRecording
{
public:
    // How long the end of a command waits for the file to be finished (at most 16 MiB are
    // left to write); Ctrl+C ends the wait sooner.
    static constexpr std::chrono::seconds kFinishWait{10};
    // The application's name in the capture's section header: the dialog's.
    static constexpr const char* kApplication = "Quorvane 1.0";

    SessionRecording() = default;
    ~SessionRecording();
    SessionRecording(const SessionRecording&) = delete;
    SessionRecording& operator=(const SessionRecording&) = delete;

    // Nothing for an empty path. kExitOk, or kExitUsage with the reason on err when the file
    // cannot be created. The session's port must be open, and the session must outlive the
    // recording (or see Finish first).
    int Start(PortSession& session, const std::string& path, std::ostream& err);
    // Several ports: Create makes the file (as Start: kExitOk or kExitUsage), then Attach gives
    // each session its interface and tap, before the sessions run; each session must outlive
    // the recording (or see Finish first).
    int Create(const std::string& path, std::ostream& err);
    void Attach(PortSession& session);
    // Ends the recording and waits for its file: true when it was written whole, else false
    // with the reason on err (a failed write, a file not finished within kFinishWait, a stop).
    bool Finish(std::ostream& err);

private:
    // Detaches the tap and stops the recorder; its writer finishes the file by itself.
    void Stop();

    struct Attached
    {
        PortSession* session;
        std::unique_ptr<capture::RecordingTap> tap;
    };

    std::unique_ptr<capture::Recorder> m_recorder;
    std::vector<Attached> m_attached;
    std::string m_path;
};

} // namespace session
