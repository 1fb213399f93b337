/*
 * Returns the first nonzero code of three steps, the output file, the port and the recording; with
 * an empty output name the first is skipped.
 */
#include "cli/PortRun.h"

#include "session/ExitCode.h"

namespace cli {

int PortRun::Open(const Files& files, Io io)
{
    if (!files.output.empty()) {
        m_output.emplace(files.output, io.out);
        if (!m_output->Open(files.appendOutput)) {
            io.err << "quorvane-cli: " << m_output->Error() << "\n";
            return kExitUsage;
        }
    }
    if (const int code = m_session.Open(io.err))
        return code;
    return m_recording.Start(m_session, files.pcapng, io.err);
}

} // namespace cli
