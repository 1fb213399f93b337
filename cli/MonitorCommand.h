// monitor: every SLIP frame, radio packet and reply line that arrives, one line each with
// a timestamp, as text or as JSON lines, until Ctrl+C or the given duration.
#pragma once

#include "cli/CommandOptions.h"
#include "cli/Io.h"

#include <chrono>
#include <optional>
#include <string>

namespace cli {

struct MonitorOptions
{
    PortSpec port;
    bool master = false;
    bool json = false;
    std::string logFile;
    std::string pcapngFile; // --pcapng: the traffic recorded
    std::optional<std::chrono::milliseconds> duration;
};

int RunMonitor(const MonitorOptions& options, Io io);

// The command with its options; once the arguments name it, its callback checks them and
// binds the command to them in `choice`.
void AddMonitorCommand(CLI::App& app, CommandChoice& choice);

} // namespace cli
