// linktest: the dialog's transmit test with figures. The sender sends the test packets of
// a freshly started dialog (same frames, same generator, and without --interval-ms the
// same intervals) and counts what an echoing far end sends back; the receiver (--receive)
// identifies each arriving test packet by its position in the generator's stream.
#pragma once

#include "cli/SettingsCommands.h"

#include <chrono>
#include <optional>
#include <string>

namespace cli {

struct LinkTestOptions
{
    PortSpec port;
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

int RunLinkTest(const LinkTestOptions& options, Io io);

} // namespace cli
