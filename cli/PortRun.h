// What monitor and linktest hold while they run, opened in this order, each refused with its
// exit code and reason before the next is tried: their output file (a monitor's log, a
// linktest's JUnit report), so that no run is lost to a file that cannot be written; the
// port; and the recording of its traffic (--pcapng). They are let go in the reverse order.
#pragma once

#include "cli/Io.h"
#include "cli/OutputFile.h"
#include "session/PortSession.h"
#include "session/SessionRecording.h"

#include <optional>
#include <ostream>
#include <string>

namespace cli {

class PortRun
{
public:
    struct Files
    {
        std::string output; // empty for none
        bool appendOutput = false;
        std::string pcapng; // empty for none
    };

    explicit PortRun(const PortSpec& port) : m_session(port) {}

    // kExitOk; else kExitUsage (the output file or the capture cannot be created) or
    // kExitNoPort, with the reason on io.err.
    int Open(const Files& files, Io io);

    PortSession& Session() { return m_session; }
    // The output file; null for none.
    OutputFile* Output() { return m_output ? &*m_output : nullptr; }
    // See SessionRecording::Finish.
    bool FinishRecording(std::ostream& err) { return m_recording.Finish(err); }

private:
    std::optional<OutputFile> m_output;
    PortSession m_session;
    SessionRecording m_recording;
};

} // namespace cli
