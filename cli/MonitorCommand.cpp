#include "cli/MonitorCommand.h"

#include "cli/OutputFile.h"
#include "cli/PortRun.h"
#include "session/EventLines.h"
#include "session/ExitCode.h"

namespace cli {

int RunMonitor(const MonitorOptions& options, Io io)
{
    // The log is written beside its file and renamed over it when the monitor ends, so it
    // keeps what it held before and gains this run's lines, or stays as it was. "-" adds
    // nothing to standard output, which has every line already.
    PortRun run(options.port);
    if (const int code = run.Open({options.logFile == "-" ? "" : options.logFile, true, options.pcapngFile}, io))
        return code;
    PortSession& session = run.Session();
    OutputFile* log = run.Output();
    // A line that did not reach the log ends the monitor.
    bool logFailed = false;
    const EventLines lines(session, options.master, options.json, [&](const std::string& line) {
        io.out << line << "\n" << std::flush;
        if (log && !log->Write(line + "\n"))
            logFailed = true;
    });
    // Until Ctrl+C, the duration asked for, the device going away or a failed log line.
    session.WaitUntil([&] { return logFailed; }, options.duration.value_or(std::chrono::hours(24 * 365 * 10)));
    const bool recorded = run.FinishRecording(io.err);
    int code = kExitOk;
    if (session.Lost()) {
        io.err << "quorvane-cli: " << session.LostReason() << "\n";
        code = kExitNoPort;
    }
    if (!recorded && code == kExitOk)
        code = kExitNoOutput;
    if (log && !log->Commit()) {
        io.err << "quorvane-cli: " << log->Error() << "\n";
        code = code == kExitOk ? kExitNoOutput : code;
    }
    return code;
}

} // namespace cli
