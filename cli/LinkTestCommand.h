// linktest: the dialog's transmit test with figures. The sender sends the test packets of
// a freshly started dialog (same frames, same generator, and without --interval-ms the
// same intervals) and counts what an echoing far end sends back; the receiver (--receive)
// identifies each arriving test packet by its position in the generator's stream.
#pragma once

#include "cli/Io.h"
#include "session/PortSession.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace cli {

struct LinkTestOptions
{
    PortSpec port; // the session's
    // One of several ports: JSON on one line with "port", a JUnit case named by the port.
    bool severalPorts = false;
    bool master = false;
    int da = 255;
    int rp = 0;
    bool receive = false;
    std::optional<long> count;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<int> intervalMs;
    // How long an echo may take; after the last packet, how long to wait for it.
    std::chrono::milliseconds echoWait{3000};
    std::optional<double> maxLoss; // percent
    bool json = false;
    std::string junitFile;
    std::string pcapngFile; // --pcapng: the traffic recorded
};

// One session per port, all at once when there are several (cli/ManyPorts.h): one JUnit
// case and one capture interface per port, in one file each.
int RunLinkTest(const LinkTestOptions& options, std::span<const PortSpec> ports, Io io);

// One run on a session already open (the options' port and files are not used): the figures
// as linktest prints them (with json, its object) on io.out, a failure on io.err; the exit
// code.
int RunLinkTestOnSession(const LinkTestOptions& options, PortSession& session, Io io);

} // namespace cli
