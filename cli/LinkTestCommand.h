// linktest: the dialog's transmit test with figures. The sender sends the test packets of
// a freshly started dialog (same frames, same generator, and without --interval-ms the
// same intervals) and counts what an echoing far end sends back; the receiver (--receive)
// identifies each arriving test packet by its position in the generator's stream.
#pragma once

#include "cli/CommandOptions.h"
#include "cli/Io.h"
#include "session/LinkTest.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace cli {

// The run itself (master, DA, RP, receive, count, duration, interval, echo wait) is the
// session's (session/LinkTest.h); the rest is the command's.
struct LinkTestOptions : LinkSetup
{
    PortSpec port; // the session's
    // One of several ports: JSON on one line with "port", a JUnit case named by the port.
    bool severalPorts = false;
    std::optional<double> maxLoss; // percent
    bool json = false;
    std::string junitFile;
    std::string pcapngFile; // --pcapng: the traffic recorded
};

// One session per port, all at once when there are several (cli/ManyPorts.h): one JUnit
// case and one capture interface per port, in one file each.
int RunLinkTest(const LinkTestOptions& options, std::span<const PortSpec> ports, Io io);

// The command with its options; once the arguments name it, its callback checks them and
// binds the command to them in `choice`.
void AddLinkTestCommand(CLI::App& app, CommandChoice& choice);

} // namespace cli
