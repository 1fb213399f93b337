// The transmit test's two ends on an open session, with their figures: the sender sends the
// test packets of a freshly started dialog (same frames, same generator, and without an
// interval the same intervals) and counts what an echoing far end sends back; the receiver
// identifies each arriving test packet by its position in the generator's stream.
// quorvane-cli linktest and the Python package's linktest() and receive().
#pragma once

#include "session/PortSession.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace session {

struct LinkSetup
{
    bool master = false;
    int da = 255;
    int rp = 0;
    bool receive = false;
    std::optional<long> count;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<int> intervalMs;
    // How long an echo may take; after the last packet, how long to wait for it.
    std::chrono::milliseconds echoWait{3000};
};

// The figures of one run, as text, as JSON, and as the pass or fail of the run.
struct LinkOutcome
{
    nlohmann::ordered_json json;
    std::string text;
    double lossPct = 0;
    bool nothingCame = false; // no echo (sender) or no sound test packet (receiver) at all
    bool nothingSent = false; // the sender was stopped before its first packet
    std::string lostDevice;   // the reason, when the device went away during the run
    // Echoes of packets this run did not send (another sender on the port: a second link test
    // through a server that takes two clients, a far end that sends twice): said, not passed
    // over, and a failure under --max-loss.
    std::uint64_t foreign = 0;
    std::string foreignText;
    double seconds = 0;      // how long the run took
    std::string writeFailed; // a packet could not be written: the run ended without figures
};

// One run on the session: until count packets are sent, the duration has passed, a stop
// (the echoes in flight still get their wait, at most kStopGrace after the stop) or the device
// goes away.
LinkOutcome TestLink(PortSession& session, const LinkSetup& setup);

// A figure with so many decimals ("2.50").
std::string Fixed(double value, int decimals = 2);

} // namespace session
