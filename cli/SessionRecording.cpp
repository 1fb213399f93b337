/*
 * Ties a command's end to its capture. Start attaches a recording to the open port; Finish stops
 * it and polls in 50 ms slices, so that both the deadline and a stop request are noticed while the
 * file is being finished. The destructor covers a command that left before Finish: it stops the
 * recording but does not wait for the file.
 */
#include "cli/SessionRecording.h"

#include "cli/ExitCode.h"
#include "cli/Stop.h"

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

bool SessionRecording::Finish(std::ostream& err)
{
    if (!m_recording)
        return true;
    m_recording->Stop();
    // A stop asked for before this wait ended the command itself; only a later one (the
    // first Ctrl+C seen here) ends the wait.
    const bool stopBefore = StopRequested();
    std::optional<std::string> failure;
    const auto deadline = std::chrono::steady_clock::now() + kFinishWait;
    while (!(failure = m_recording->WaitFinished(std::chrono::milliseconds(50)))) {
        if (std::chrono::steady_clock::now() >= deadline) {
            failure = "not finished within " + std::to_string(kFinishWait.count()) + " s (the disk does not keep up)";
            break;
        }
        if (!stopBefore && StopRequested()) {
            failure = "stopped before the file was finished";
            break;
        }
    }
    m_recording.reset();
    // failure holds a value on every way out of the loop, from WaitFinished or from one of the two
    // breaks; an empty one means the file is whole.
    if (failure->empty())
        return true;
    err << "quorvane-cli: the capture " << m_path << " stopped early: " << *failure << "\n";
    return false;
}

} // namespace cli
