// monitor: every SLIP frame, radio packet and reply line that arrives, one line each with
// a timestamp, as text or as JSON lines, until Ctrl+C or the given duration.
#pragma once

#include "cli/Io.h"
#include "session/PortSession.h"

#include <chrono>
#include <functional>
#include <memory>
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

// The monitor's lines of what arrives on a session, from construction on, each handed
// whole (without its line break) to line: text or, with json, monitor --json's objects.
class EventLines
{
public:
    EventLines(PortSession& session, bool master, bool json, std::function<void(const std::string&)> line);
    ~EventLines();
    EventLines(const EventLines&) = delete;
    EventLines& operator=(const EventLines&) = delete;

private:
    struct Listening;
    std::unique_ptr<Listening> m_listening;
};

} // namespace cli
