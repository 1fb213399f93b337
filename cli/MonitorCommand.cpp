#include "cli/MonitorCommand.h"

#include "cli/OutputFile.h"
#include "cli/PortRun.h"
#include "session/EventLines.h"
#include "session/ExitCode.h"

#include <CLI/CLI.hpp>

#include <memory>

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

void AddMonitorCommand(CLI::App& app, CommandChoice& choice)
{
    struct Texts
    {
        PortOptionTexts port;
        MonitorOptions options;
        std::string duration;
    };
    auto t = std::make_shared<Texts>();
    MonitorOptions& m = t->options;
    auto* monitor = app.add_subcommand("monitor", "print every frame, packet and reply line with a timestamp");
    AddPortOptions(monitor, t->port);
    monitor->add_flag("--master", m.master, "the module is a master station: SLIP frames (else bare packets)");
    monitor->add_flag("--json", m.json, "JSON lines instead of text");
    auto* logOpt =
        monitor->add_option("--log", m.logFile, "also append the lines to this file (in place when the monitor ends)")
            ->type_name("FILE");
    auto* pcapngOpt = AddPcapngOption(monitor, m.pcapngFile);
    auto* durationOpt =
        monitor->add_option("--duration", t->duration, "stop after S seconds (else Ctrl+C)")->type_name("S");
    monitor->callback([t, logOpt, pcapngOpt, durationOpt, &choice] {
        Checker& check = choice.check;
        MonitorOptions& options = t->options;
        options.port = FirstPort(Ports(check, t->port, "monitor"));
        if (auto s = check.Range(durationOpt, "--duration", t->duration, 1, 31536000))
            options.duration = std::chrono::seconds(*s);
        check.Outputs({{"--log", logOpt->count() != 0, options.logFile},
                       {"--pcapng", pcapngOpt->count() != 0, options.pcapngFile, true}});
        choice.run = [t, io = choice.io] { return RunMonitor(t->options, io); };
    });
}

} // namespace cli
