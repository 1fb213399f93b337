/*
 * Writes one packet to an open session and, if asked, waits until the same bytes come in again.
 * The packet stream is set up before the write, so that its callback is ready for a quick echo.
 * The wait ends on the callback's result, a lost port, a stop or the timeout, and the cause
 * decides the code and the failure text.
 */
#include "session/Send.h"

#include "session/ExitCode.h"
#include "session/PacketStream.h"
#include "session/Stop.h"

#include <algorithm>

namespace session {

namespace {
using Clock = std::chrono::steady_clock;
} // namespace

SendOutcome SendOnSession(PortSession& session, const protocol::AddressedFrame& frame, bool master, bool echo,
                          std::chrono::milliseconds echoWait)
{
    SendOutcome o;
    const Bytes packet = frame.Packet();
    std::optional<Clock::time_point> sentAt;
    // The echo is the same packet coming back (in Master mode inside a frame from the far
    // end's address); what came before the packet left is not its echo.
    PacketStream stream(session, master,
                        {nullptr,
                         [&](Bytes got) {
                             // Only the first match counts: once echoMs is set, later identical
                             // packets leave it alone. The four-iterator equal also compares
                             // lengths, so a longer packet with the same beginning does not match.
                             if (sentAt && !o.echoMs &&
                                 std::equal(got.begin(), got.end(), packet.begin(), packet.end()))
                                 o.echoMs = std::chrono::duration<double, std::milli>(Clock::now() - *sentAt).count();
                         },
                         nullptr});
    const protocol::PacketLine line = protocol::PacketLineOf(frame, master);
    if (!session.Write(line.View())) {
        o.code = kExitNoPort;
        o.failure = session.Lost() ? session.LostReason()
                                   : "writing to " + session.Spec().Name() + " failed: " + session.WriteFailure();
        return o;
    }
    sentAt = Clock::now();
    o.sent.assign(line.View().begin(), line.View().end());
    if (echo && !session.WaitUntil([&] { return o.echoMs.has_value(); }, echoWait)) {
        // A false result does not say why the wait ended, so the causes are told apart here; a
        // lost port is named even when a stop is pending too.
        if (session.Lost()) {
            o.failure = session.LostReason();
            o.code = kExitNoPort;
        } else if (StopRequested()) {
            o.failure = "stopped before the echo came back";
            o.code = kExitStopped;
        } else {
            o.failure = "no echo came back within " + std::to_string(echoWait.count()) + " ms";
            o.code = kExitNoAnswer;
        }
    }
    return o;
}

} // namespace session
