// monitor: every SLIP frame, radio packet and reply line that arrives, one line each with
// a timestamp, as text or as JSON lines, until Ctrl+C or the given duration.
#pragma once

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

} // namespace cli
