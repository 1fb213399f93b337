// Several modules at once (--port given more than once): one session per port, each on a
// thread of its own with its own port, decoder and parser, all at the same time. Each
// session writes to its own pair of streams, which hand whole lines, prefixed with the port,
// to the command's (cli/PortLines.h); the run exits with the worst of the ports' codes
// (cli/ExitCode.h). A port that fails, or goes away, ends only its own session. A stop
// (Ctrl+C, SIGTERM) reaches every session (cli/Stop.h).
//
// Every session has a deadline, and the run does not wait for a session beyond it (nor
// beyond kStopGrace and a little after a stop): a port whose server keeps a call from
// returning must not hold the others' reports. Such a session is given up: its port gets
// its own message and code, the command writes its reports, and then ends the program with
// LeaveGivenUpSessions, as the stuck thread cannot be joined.
#pragma once

#include "cli/Io.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace cli {

struct PortOutput
{
    // False for JSON lines: each object names its port itself.
    bool prefixOutput = true;
    // JSON lines: a port that failed without printing anything gets its own object,
    // {"port": P, "exit": CODE, "error": MESSAGE}, so that every port has its line.
    bool errorObjects = false;
};

struct PortsRun
{
    int worst = 0;
    // Per port: the session did not end by its deadline (or soon enough after a stop).
    std::vector<bool> givenUp;
    bool AnyGivenUp() const;
};

// How long one session may take from the start of the run at most: the opening of a network
// port with all its bounded waits, then what the command itself waits for (`waits`).
std::chrono::milliseconds SessionDeadline(std::chrono::milliseconds waits);

// Runs one(index of the port, its streams) for each port; returns the worst exit code and
// the sessions given up. A session given up is said on the command's standard error
// (exit 3, or 5 after a stop). `one` is kept (copied) for as long as a session runs; what it
// refers to must live until LeaveGivenUpSessions.
PortsRun RunOnEachPort(std::span<const PortSpec> ports, const PortOutput& how, Io io,
                       const std::function<int(std::size_t, Io)>& one, std::chrono::milliseconds deadline);

// After the reports are written: when a session was given up, flushes the command's streams
// and ends the program with the code (its thread is still inside a call of the port's);
// otherwise returns code.
int LeaveGivenUpSessions(const PortsRun& run, int code, Io io);

// A copy of the options for the port's session, which knows it is one of several.
template <typename Options> Options ForPort(const Options& options, const PortSpec& port)
{
    Options copy = options;
    copy.port = port;
    copy.severalPorts = true;
    return copy;
}

// A command's run on its ports: one port as ever (the options given that port), several at
// once with a copy of the options for each, each session within SessionDeadline(waits).
template <typename Options, typename Run>
int RunCommandOnPorts(const Options& options, std::span<const PortSpec> ports, const PortOutput& how, Io io,
                      std::chrono::milliseconds waits, Run run)
{
    if (ports.size() == 1) {
        Options one = options;
        one.port = ports.front();
        return run(one, io);
    }
    const PortsRun all = RunOnEachPort(
        ports, how, io, [&](std::size_t i, Io portIo) { return run(ForPort(options, ports[i]), portIo); },
        SessionDeadline(waits));
    return LeaveGivenUpSessions(all, all.worst, io);
}

} // namespace cli
