#include "session/LinkTest.h"

#include "link/EchoStats.h"
#include "link/ReceiverStats.h"
#include "protocol/PacketFrames.h"
#include "protocol/TestRandom.h"
#include "session/PacketStream.h"
#include "session/Stop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using linkstats::EchoFigures;
using linkstats::EchoStats;
using linkstats::LossEstimate;
using linkstats::ReceiverFigures;
using linkstats::ReceiverStats;

namespace session {

std::string Fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

namespace {
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Figures in ms and % to a thousandth: finer digits are noise of the clock and the histogram.
double Rounded(double value)
{
    return std::round(value * 1000.0) / 1000.0;
}

nlohmann::ordered_json Interval(const LossEstimate& loss)
{
    return nlohmann::ordered_json::array({Rounded(loss.low), Rounded(loss.high)});
}

std::string LossText(const LossEstimate& loss)
{
    return Fixed(loss.pct) + " % (95 % interval " + Fixed(loss.low) + " .. " + Fixed(loss.high) + " %)";
}

LinkOutcome SenderOutcome(const EchoFigures& f)
{
    LinkOutcome o;
    const bool haveRtt = f.rtt.count != 0;
    nlohmann::ordered_json rtt = nullptr;
    if (haveRtt)
        rtt = {{"min", Rounded(f.rtt.min)},
               {"median", Rounded(f.rtt.median)},
               {"p95", Rounded(f.rtt.p95)},
               {"max", Rounded(f.rtt.max)}};
    o.json = {{"sent", f.sent},
              {"received", f.received},
              {"lost", f.lost},
              {"loss_pct", Rounded(f.loss.pct)},
              {"loss_ci95", Interval(f.loss)},
              {"rtt_ms", rtt},
              {"duplicates", f.duplicates},
              {"unmatched", f.unmatched},
              {"awaited", f.pending}};
    o.text = "sent " + std::to_string(f.sent) + ", received " + std::to_string(f.received) + ", lost " +
             std::to_string(f.lost) + "\nloss " + LossText(f.loss) + "\n";
    if (haveRtt)
        o.text += "round trip ms: min " + Fixed(f.rtt.min, 1) + ", median " + Fixed(f.rtt.median, 1) + ", p95 " +
                  Fixed(f.rtt.p95, 1) + ", max " + Fixed(f.rtt.max, 1) + "\n";
    if (f.duplicates != 0 || f.unmatched != 0)
        o.text +=
            "duplicate echoes " + std::to_string(f.duplicates) + ", unmatched " + std::to_string(f.unmatched) + "\n";
    if (f.pending != 0)
        o.text += "still awaited (neither received nor lost) " + std::to_string(f.pending) + "\n";
    o.lossPct = f.loss.pct;
    o.nothingCame = f.sent != 0 && f.received == 0;
    o.nothingSent = f.sent == 0;
    o.foreign = f.duplicates + f.unmatched;
    if (o.foreign != 0)
        o.foreignText = std::to_string(o.foreign) + " echoes came that this run did not send (duplicates " +
                        std::to_string(f.duplicates) + ", unmatched " + std::to_string(f.unmatched) +
                        "): is another sender on the port?";
    return o;
}

LinkOutcome ReceiverOutcome(const ReceiverFigures& f)
{
    LinkOutcome o;
    const bool any = f.sessions != 0;
    o.json = {{"received", f.received},
              {"lost", f.lost},
              {"corrupted", f.corrupted},
              {"duplicates", f.duplicates},
              {"out_of_order", f.outOfOrder},
              {"stray", f.stray},
              {"first_seq", any ? nlohmann::ordered_json(f.firstSeq) : nlohmann::ordered_json()},
              {"last_seq", any ? nlohmann::ordered_json(f.lastSeq) : nlohmann::ordered_json()},
              {"loss_pct", Rounded(f.loss.pct)},
              {"loss_ci95", Interval(f.loss)},
              {"longest_lost_run", f.longestLostRun},
              {"lost_runs", f.lostRuns},
              {"sessions", f.sessions},
              {"arrivals_per_minute", Rounded(f.arrivalsPerMinute)}};
    o.text = "received " + std::to_string(f.received) + ", lost " + std::to_string(f.lost) + ", corrupted " +
             std::to_string(f.corrupted) + ", duplicates " + std::to_string(f.duplicates) + ", out of order " +
             std::to_string(f.outOfOrder) + ", stray " + std::to_string(f.stray) + "\n";
    if (any)
        o.text += "positions " + std::to_string(f.firstSeq) + " .. " + std::to_string(f.lastSeq) +
                  (f.sessions > 1 ? " (the sender started " + std::to_string(f.sessions) + " times)" : "") +
                  ", longest run lost " + std::to_string(f.longestLostRun) + " in " + std::to_string(f.lostRuns) +
                  " runs\n";
    o.text += "loss " + LossText(f.loss) + "\n";
    o.lossPct = f.loss.pct;
    // Corrupted and foreign packets do not make a link that works.
    o.nothingCame = f.received == 0;
    return o;
}

} // namespace

LinkOutcome SendTestPackets(PortSession& session, const LinkSetup& options)
{
    const auto start = Clock::now();
    // An echo later than the wait after the last packet counts as lost, also mid-test.
    EchoStats echo(static_cast<double>(options.echoWait.count()));
    PacketStream stream(session, options.master,
                        {nullptr, [&](Bytes packet) { echo.OnReceived(packet, MsSince(start)); }, nullptr});

    // The transmit test of a freshly started dialog: its generator from state 1, each tick
    // 19 draws for the payload and a 20th for the interval (drawn with --interval-ms too, so
    // that a receiver finds every packet at its position); the first 100 ms after the start.
    protocol::CTestRandom random(1);
    session.Pause(std::chrono::milliseconds(100));
    long sent = 0;
    while (!StopRequested() && !session.Lost()) {
        const auto payload = protocol::DrawTestPayload(random);
        const protocol::AddressedFrame frame =
            protocol::BuildTestFrame(options.rp, static_cast<unsigned>(options.da), payload);
        if (!session.SendPacket(frame, options.master)) {
            LinkOutcome broken;
            broken.writeFailed = "writing to " + session.Spec().Name() + " failed";
            return broken;
        }
        echo.OnSent(frame.Packet(), MsSince(start));
        ++sent;
        const int interval = protocol::TestInterval(random.Draw(), options.master, options.rp);
        if ((options.count && sent >= *options.count) ||
            (options.duration && Clock::now() - start >= *options.duration))
            break;
        session.Pause(std::chrono::milliseconds(options.intervalMs.value_or(interval)));
    }
    // The echoes still in flight get their time, also after Ctrl+C (a second one ends the
    // program): a packet stopped on its way is not lost. Each is lost once the wait has
    // passed since it was sent, so the wait ends at the last packet's time-out.
    const double lastSentMs = MsSince(start);
    {
        const StopDeferral echoesInFlight;
        const auto awaited = [&] { return echo.Figures(MsSince(start)).pending == 0; };
        const auto waitEnd = Clock::now() + options.echoWait;
        // In slices, to see a stop (deferred here) and end the wait kStopGrace after it.
        constexpr std::chrono::milliseconds kSlice{100};
        for (auto now = Clock::now(); now < waitEnd && !awaited() && !session.Lost(); now = Clock::now()) {
            auto until = std::min(waitEnd, now + kSlice);
            if (const auto age = StopAge()) {
                if (*age >= kStopGrace)
                    break;
                until = std::min(until, now + (kStopGrace - *age));
            }
            session.WaitUntil(awaited, std::chrono::ceil<std::chrono::milliseconds>(until - now));
        }
    }
    // Missing echoes of packets whose wait has passed are lost; any other (the wait cut
    // short, a clock between two checks) is reported as awaited.
    LinkOutcome o = SenderOutcome(echo.Figures(std::max(MsSince(start), lastSentMs)));
    if (session.Lost())
        o.lostDevice = session.LostReason();
    o.seconds = MsSince(start) / 1000.0;
    return o;
}

LinkOutcome ReceiveTestPackets(PortSession& session, const LinkSetup& options)
{
    const auto start = Clock::now();
    ReceiverStats receiver;
    PacketStream stream(session, options.master,
                        {nullptr, [&](Bytes packet) { receiver.OnPacket(packet, MsSince(start)); }, nullptr});
    session.Pause(options.duration.value_or(std::chrono::milliseconds(0)));
    LinkOutcome o = ReceiverOutcome(receiver.Figures());
    if (session.Lost())
        o.lostDevice = session.LostReason();
    o.seconds = MsSince(start) / 1000.0;
    return o;
}

LinkOutcome TestLink(PortSession& session, const LinkSetup& setup)
{
    return setup.receive ? ReceiveTestPackets(session, setup) : SendTestPackets(session, setup);
}

} // namespace session
