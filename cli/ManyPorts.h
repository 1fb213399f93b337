// Several modules at once (--port given more than once): one session per port, each on a
// thread of its own with its own port, decoder and parser, all at the same time. Each
// session writes to its own pair of streams, which hand whole lines, prefixed with the port,
// to the command's (cli/PortLines.h); the run exits with the worst of the ports' codes
// (cli/ExitCode.h). A port that fails, or goes away, ends only its own session. A stop
// (Ctrl+C, SIGTERM) reaches every session (cli/Stop.h).
#pragma once

#include "cli/SettingsCommands.h"

#include <cstddef>
#include <functional>
#include <span>

namespace cli {

struct PortOutput
{
    // False for JSON lines: each object names its port itself.
    bool prefixOutput = true;
    // JSON lines: a port that failed without printing anything gets its own object,
    // {"port": P, "exit": CODE, "error": MESSAGE}, so that every port has its line.
    bool errorObjects = false;
};

// Runs one(index of the port, its streams) for each port; returns the worst exit code.
int RunOnEachPort(std::span<const PortSpec> ports, const PortOutput& how, Io io,
                  const std::function<int(std::size_t, Io)>& one);

// A copy of the options for the port's session, which knows it is one of several.
template <typename Options> Options ForPort(const Options& options, const PortSpec& port)
{
    Options copy = options;
    copy.port = port;
    copy.severalPorts = true;
    return copy;
}

// A command's run on its ports: one port as ever (the options given that port), several at
// once with a copy of the options for each.
template <typename Options, typename Run>
int RunCommandOnPorts(const Options& options, std::span<const PortSpec> ports, const PortOutput& how, Io io, Run run)
{
    if (ports.size() == 1) {
        Options one = options;
        one.port = ports.front();
        return run(one, io);
    }
    return RunOnEachPort(ports, how, io,
                         [&](std::size_t i, Io portIo) { return run(ForPort(options, ports[i]), portIo); });
}

} // namespace cli
