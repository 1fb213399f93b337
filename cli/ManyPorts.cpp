/*
 * Starts one thread per port, gives each its own streams over two shared sinks, joins the threads
 * in port order and folds their exit codes into one.
 */
#include "cli/ManyPorts.h"

#include "cli/ExitCode.h"
#include "cli/JsonText.h"
#include "cli/PortLines.h"

#include <memory>
#include <thread>
#include <vector>

namespace cli {

int RunOnEachPort(std::span<const PortSpec> ports, const PortOutput& how, Io io,
                  const std::function<int(std::size_t, Io)>& one)
{
    LineSink out(io.out), err(io.err);
    // Sized before the threads start and never resized: each thread stores only in its own
    // element, which the loop below reads after that thread's join, so no lock is needed.
    std::vector<int> codes(ports.size(), kExitOk);
    std::vector<std::thread> sessions;
    sessions.reserve(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // i is copied because the loop moves on while the thread runs.
        sessions.emplace_back([&, i] {
            const std::string name = ports[i].Name();
            PortLines outLines(out, how.prefixOutput ? name : std::string(), PortLines::Kind::Output);
            PortLines errLines(err, name, PortLines::Kind::Messages);
            std::ostream portOut(&outLines), portErr(&errLines);
            codes[i] = one(i, Io{portOut, portErr});
            if (how.errorObjects && codes[i] != kExitOk && !outLines.WroteAnything())
                portOut << JsonText({{"port", name}, {"exit", codes[i]}, {"error", errLines.FirstMessage()}}) << "\n";
        });
    }
    int worst = kExitOk;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        sessions[i].join();
        worst = WorseExit(worst, codes[i]);
    }
    return worst;
}

} // namespace cli
