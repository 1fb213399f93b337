// --pcapng FILE of monitor and linktest: the traffic of the command's port recorded to a
// pcapng file (comm/PortRecording.h, docs/capture.md) from the opening of the port to the end
// of the command. A file that cannot be written ends the recording, never the command: the
// reason is reported at the end, and the command exits 6.
#pragma once

#include "cli/PortSession.h"
#include "comm/PortRecording.h"

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

namespace cli {

class SessionRecording
{
public:
    // How long the end of a command waits for the file to be finished (at most 16 MiB are
    // left to write); Ctrl+C ends the wait sooner.
    static constexpr std::chrono::seconds kFinishWait{10};

    SessionRecording() = default;
    ~SessionRecording();
    SessionRecording(const SessionRecording&) = delete;
    SessionRecording& operator=(const SessionRecording&) = delete;

    // Nothing for an empty path. kExitOk, or kExitUsage with the reason on err when the file
    // cannot be created. The session's port must be open.
    int Start(PortSession& session, const std::string& path, std::ostream& err);
    // Ends the recording and waits for its file: true when it was written whole, else false
    // with the reason on err (a failed write, a file not finished within kFinishWait, a stop).
    bool Finish(std::ostream& err);

private:
    std::shared_ptr<CPortRecording> m_recording;
    std::string m_path;
};

} // namespace cli
