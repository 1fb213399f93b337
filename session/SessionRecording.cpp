/*
 * Records the traffic of one or more sessions through taps that feed one shared recorder. Create
 * must succeed before Attach, which uses the recorder without a check; Start does both for a
 * single port. Stop takes the taps off the sessions before it stops the recorder, and Finish then
 * waits for the file and reports how it went.
 */
#include "session/SessionRecording.h"

#include "session/ExitCode.h"
#include "session/Stop.h"

namespace session {

SessionRecording::~SessionRecording()
{
    Stop();
}

int SessionRecording::Start(PortSession& session, const std::string& path, std::ostream& err)
{
    if (path.empty())
        return kExitOk;
    // A non-zero code returns here, before Attach could use a null recorder.
    if (const int code = Create(path, err))
        return code;
    Attach(session);
    return kExitOk;
}

int SessionRecording::Create(const std::string& path, std::ostream& err)
{
    std::string error;
    m_recorder = capture::Recorder::Create(path, kApplication, error);
    if (!m_recorder) {
        err << "quorvane-cli: cannot write the capture " << path << ": " << error << "\n";
        return kExitUsage;
    }
    m_path = path;
    return kExitOk;
}

void SessionRecording::Attach(PortSession& session)
{
    const PortSpec& spec = session.Spec();
    const std::uint32_t interface =
        m_recorder->AddInterface({capture::kLinkType, session.DevicePath(),
                                  capture::LineSettingsText(spec.baud, spec.dataBits, spec.parity, spec.stopBits)});
    auto tap = std::make_unique<capture::RecordingTap>(*m_recorder, interface);
    session.SetTap(tap.get());
    // The session was given a raw pointer, so this entry owns the tap and must live until the
    // session is detached.
    m_attached.push_back({&session, std::move(tap)});
}

void SessionRecording::Stop()
{
    for (Attached& a : m_attached)
        if (a.session) {
            a.session->SetTap(nullptr);
            // Null marks the entry as detached, so a repeated Stop does not touch the session
            // again.
            a.session = nullptr;
        }
    if (m_recorder)
        m_recorder->Stop();
}

bool SessionRecording::Finish(std::ostream& err)
{
    if (!m_recorder)
        return true;
    Stop();
    // A stop asked for before this wait ended the command itself; only a later one (the
    // first Ctrl+C seen here) ends the wait.
    const bool stopBefore = StopRequested();
    std::optional<std::string> failure;
    const auto deadline = std::chrono::steady_clock::now() + kFinishWait;
    // No value means the file is still being written, an empty string that it was written whole,
    // and other text is the reason it was not.
    while (!(failure = m_recorder->WaitFinished(std::chrono::milliseconds(50)))) {
        if (std::chrono::steady_clock::now() >= deadline) {
            failure = "not finished within " + std::to_string(kFinishWait.count()) + " s (the disk does not keep up)";
            break;
        }
        if (!stopBefore && StopRequested()) {
            failure = "stopped before the file was finished";
            break;
        }
    }
    // The taps were built on the recorder, so they are destroyed before it.
    m_attached.clear();
    m_recorder.reset();
    if (failure->empty())
        return true;
    err << "quorvane-cli: the capture " << m_path << " stopped early: " << *failure << "\n";
    return false;
}

} // namespace session
