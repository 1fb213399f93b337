// What arrives on a session, as the monitor prints it: each SLIP frame (Master mode), radio
// packet and reply line with its time and what it means, as a text line or as one JSON
// object (monitor --json's lines, the Python package's events()).
#pragma once

#include "session/PortSession.h"

#include <functional>
#include <memory>
#include <string>

namespace session {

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

} // namespace session
