#include "cli/SessionRecording.h"

#include "cli/ExitCode.h"

namespace cli {

SessionRecording::~SessionRecording()
{
    if (m_recording)
        m_recording->Stop();
}

int SessionRecording::Start(PortSession& session, const std::string& path, std::ostream& err)
{
    if (path.empty())
        return kExitOk;
    std::string error;
    m_recording = CPortRecording::Start(session.Port(), path, error);
    if (!m_recording) {
        err << "quorvane-cli: cannot write the capture " << path << ": " << error << "\n";
        return kExitUsage;
    }
    m_path = path;
    return kExitOk;
}

void SessionRecording::Finish(std::ostream& err)
{
    if (!m_recording)
        return;
    const std::string failure = m_recording->Stop();
    m_recording.reset();
    if (!failure.empty())
        err << "quorvane-cli: the capture " << m_path << " stopped early: " << failure << "\n";
}

} // namespace cli
