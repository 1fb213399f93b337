// --pcapng FILE of monitor and linktest: the traffic of the command's port recorded to a
// pcapng file (comm/PortRecording.h, docs/capture.md) from the opening of the port to the end
// of the command. A file that cannot be written ends the recording, never the command: the
// reason is reported at the end.
#pragma once

#include "cli/PortSession.h"
#include "comm/PortRecording.h"

#include <memory>
#include <ostream>
#include <string>

namespace cli {

class SessionRecording
{
public:
    SessionRecording() = default;
    ~SessionRecording();
    SessionRecording(const SessionRecording&) = delete;
    SessionRecording& operator=(const SessionRecording&) = delete;

    // Nothing for an empty path. kExitOk, or kExitUsage with the reason on err when the file
    // cannot be created. The session's port must be open.
    int Start(PortSession& session, const std::string& path, std::ostream& err);
    // Ends the recording; says on err when it ended early and why.
    void Finish(std::ostream& err);

private:
    std::shared_ptr<CPortRecording> m_recording;
    std::string m_path;
};

} // namespace cli
