#include "cli/LinkTestCommand.h"

#include "cli/ExitCode.h"
#include "cli/JUnitReport.h"
#include "cli/JsonText.h"
#include "cli/ManyPorts.h"
#include "cli/OutputFile.h"
#include "cli/PacketStream.h"
#include "cli/PortRun.h"
#include "link/EchoStats.h"
#include "link/ReceiverStats.h"
#include "protocol/PacketFrames.h"
#include "protocol/TestRandom.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

using quorvane::link::EchoFigures;
using quorvane::link::EchoStats;
using quorvane::link::LossEstimate;
using quorvane::link::ReceiverFigures;
using quorvane::link::ReceiverStats;

namespace cli {

namespace {
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string Fixed(double value, int decimals = 2)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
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

// The figures of one run, as text, as JSON, and as the pass or fail of the run.
struct Outcome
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
};

Outcome SenderOutcome(const EchoFigures& f)
{
    Outcome o;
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

Outcome ReceiverOutcome(const ReceiverFigures& f)
{
    Outcome o;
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

// A port's run: its exit code and its test case for the JUnit report; finished once the
// figures are out (a write that failed ends the run without them).
struct PortResult
{
    int code = kExitOk;
    JUnitCase testCase;
    bool finished = false;
};

// A CI server takes what follows the class name's last dot as the class, and the rest as its
// package: the dots of a port's name (an address in a URL) become '_', so that the class
// stays the port.
std::string ClassPart(std::string name)
{
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

using Verdict = JUnitCase::Verdict;

// The case's verdict from the run's exit code: a port that failed the bench (3) is an error,
// a run stopped before it sent anything is skipped, and any other code but 0 is the module's
// failure.
Verdict VerdictOf(int code, bool nothingSent)
{
    if (code == kExitNoPort)
        return Verdict::Error;
    if (code == kExitStopped && nothingSent)
        return Verdict::Skipped;
    return code == kExitOk || code == kExitNoOutput ? Verdict::Passed : Verdict::Failed;
}

JUnitCase CaseOf(const LinkTestOptions& options, const Outcome& o, double seconds, int code, const std::string& message)
{
    JUnitCase c;
    c.suite = "quorvane-cli linktest";
    c.className = std::string("linktest.") + (options.receive ? "receive." : "") + ClassPart(options.port.Name());
    c.name = options.maxLoss ? "loss <= " + Fixed(*options.maxLoss) + " %" : "link answers";
    if (options.severalPorts)
        c.name = options.port.Name() + ": " + c.name;
    c.seconds = seconds;
    c.verdict = VerdictOf(code, o.nothingSent);
    if (c.verdict != Verdict::Passed)
        c.message = message;
    if (code == kExitNoAnswer)
        c.failureType = "no answer";
    for (const auto& [key, value] : o.json.items()) {
        if (!value.is_object()) {
            c.properties.emplace_back(key, JsonText(value));
            continue;
        }
        for (const auto& [inner, figure] : value.items())
            c.properties.emplace_back(key + "." + inner, JsonText(figure));
    }
    c.output = o.text;
    if (!o.foreignText.empty())
        c.output += o.foreignText + "\n";
    return c;
}

// A port whose run ended without figures: its message, and its case for the report.
PortResult Broken(const LinkTestOptions& options, int code, const std::string& message, Io io)
{
    io.err << "quorvane-cli: " << message << "\n";
    return {code, CaseOf(options, Outcome{}, 0, code, message), false};
}

// Prints the figures (unless the JUnit report takes standard output) and says why the run
// failed; the code and the report's case.
PortResult Finish(const LinkTestOptions& options, const Outcome& o, double seconds, bool figures, Io io)
{
    int code = kExitOk;
    std::string failure;
    if (!o.lostDevice.empty()) {
        failure = o.lostDevice;
        code = kExitNoPort;
    } else if (!options.receive && o.nothingSent) {
        // Only a stop ends the sender before its first packet (a lost port is the case above).
        failure = "stopped before the first test packet was sent: nothing to judge";
        code = kExitStopped;
    } else if (o.nothingCame) {
        failure = options.receive ? "no sound test packet arrived" : "no echo came back";
        code = kExitNoAnswer;
    } else if (options.maxLoss && o.lossPct > *options.maxLoss) {
        failure = "loss " + Fixed(o.lossPct) + " % exceeds --max-loss " + Fixed(*options.maxLoss) + " %";
        code = kExitFailed;
    } else if (options.maxLoss && o.foreign != 0) {
        failure = o.foreignText;
        code = kExitFailed;
    }
    if (figures && !options.json) {
        io.out << o.text;
    } else if (figures && !options.severalPorts) {
        io.out << JsonText(o.json, 2) << "\n";
    } else if (figures) {
        nlohmann::ordered_json line = {{"port", options.port.Name()}};
        line.update(o.json);
        io.out << JsonText(line) << "\n";
    }
    if (!o.foreignText.empty() && failure != o.foreignText)
        io.err << "quorvane-cli: " << o.foreignText << "\n";
    if (!failure.empty())
        io.err << "quorvane-cli: " << failure << "\n";
    return {code, CaseOf(options, o, seconds, code, failure), true};
}

// Writes the report; false with the reason on err.
bool WriteReport(OutputFile& junit, std::span<const JUnitCase> cases, std::ostream& err)
{
    if (junit.Write(JUnitXml(cases)) && junit.Commit())
        return true;
    err << "quorvane-cli: " << junit.Error() << "\n";
    return false;
}

PortResult Send(const LinkTestOptions& options, PortSession& session, bool figures, Io io)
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
        if (!session.SendPacket(frame, options.master))
            return Broken(options, kExitNoPort, "writing to " + options.port.Name() + " failed", io);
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
    Outcome o = SenderOutcome(echo.Figures(std::max(MsSince(start), lastSentMs)));
    if (session.Lost())
        o.lostDevice = session.LostReason();
    return Finish(options, o, MsSince(start) / 1000.0, figures, io);
}

PortResult Receive(const LinkTestOptions& options, PortSession& session, bool figures, Io io)
{
    const auto start = Clock::now();
    ReceiverStats receiver;
    PacketStream stream(session, options.master,
                        {nullptr, [&](Bytes packet) { receiver.OnPacket(packet, MsSince(start)); }, nullptr});
    session.Pause(options.duration.value_or(std::chrono::milliseconds(0)));
    Outcome o = ReceiverOutcome(receiver.Figures());
    if (session.Lost())
        o.lostDevice = session.LostReason();
    return Finish(options, o, MsSince(start) / 1000.0, figures, io);
}

PortResult RunOnSession(const LinkTestOptions& options, PortSession& session, bool figures, Io io)
{
    return options.receive ? Receive(options, session, figures, io) : Send(options, session, figures, io);
}

int RunOnePort(const LinkTestOptions& options, Io io)
{
    // The report's file is known to be writable before anything is sent.
    PortRun run(options.port);
    if (const int code = run.Open({options.junitFile, false, options.pcapngFile}, io))
        return code;
    OutputFile* junit = run.Output();
    const PortResult result = RunOnSession(options, run.Session(), !junit || !junit->IsStandardOutput(), io);
    int code = result.code;
    if (junit && result.finished && !WriteReport(*junit, std::span(&result.testCase, 1), io.err) && code == kExitOk)
        code = kExitNoOutput;
    // The figures are out already; a capture that could not be written changes only the code.
    if (!run.FinishRecording(io.err) && code == kExitOk)
        return kExitNoOutput;
    return code;
}

// The last message of what Open wrote: why it failed, after any notes of the port's.
std::string LastMessage(const std::string& text)
{
    constexpr std::string_view kProgram = "quorvane-cli: ";
    const auto at = text.rfind(kProgram);
    if (at == std::string::npos)
        return text;
    const auto end = text.find('\n', at);
    return text.substr(at + kProgram.size(), end == std::string::npos ? std::string::npos : end - at - kProgram.size());
}

// The longest a session waits, from its first packet's pause to its last echo's wait.
std::chrono::milliseconds LinkTestWaits(const LinkTestOptions& options)
{
    using std::chrono::milliseconds;
    const milliseconds first{100};
    if (options.receive)
        return options.duration.value_or(milliseconds(0));
    // The dialog's longest interval: every draw's bits set, and every repeater's addition.
    const milliseconds interval{options.intervalMs.value_or(protocol::TestInterval(0x1F, options.master, 0x7F))};
    constexpr milliseconds kPerPacket{50}; // the packet's own write and bookkeeping
    const milliseconds sending = options.duration ? *options.duration + interval + kPerPacket
                                                  : options.count.value_or(1) * (interval + kPerPacket);
    return first + sending + options.echoWait;
}

// Several ports: the report's file and the capture first, so that neither fails after the
// modules were tested; then one session per port, all at once; then the report with a case
// per port, and the capture with an interface per port.
int RunOnPorts(const LinkTestOptions& options, std::span<const PortSpec> ports, Io io)
{
    std::optional<OutputFile> junit;
    if (!options.junitFile.empty()) {
        junit.emplace(options.junitFile, io.out);
        if (!junit->Open()) {
            io.err << "quorvane-cli: " << junit->Error() << "\n";
            return kExitUsage;
        }
    }
    std::vector<std::unique_ptr<PortSession>> sessions;
    for (const PortSpec& port : ports) {
        sessions.push_back(std::make_unique<PortSession>(port));
        sessions.back()->NameInNotes();
    }
    SessionRecording recording;
    if (!options.pcapngFile.empty()) {
        if (const int code = recording.Create(options.pcapngFile, io.err))
            return code;
        for (auto& session : sessions)
            recording.Attach(*session);
    }
    const bool figures = !junit || !junit->IsStandardOutput();
    std::vector<JUnitCase> cases(ports.size());
    std::mutex casesMutex; // held by the run from its end: a session given up may end late
    const PortOutput how{!options.json, options.json && figures};
    const PortsRun all = RunOnEachPort(
        ports, how, io,
        [&](std::size_t i, Io portIo) {
            const LinkTestOptions mine = ForPort(options, ports[i]);
            std::ostringstream why;
            const int opened = sessions[i]->Open(why);
            portIo.err << why.str(); // the reason, or what the port says once on opening
            if (opened) {
                const std::lock_guard lock(casesMutex);
                cases[i] = CaseOf(mine, Outcome{}, 0, opened, LastMessage(why.str()));
                return opened;
            }
            PortResult result = RunOnSession(mine, *sessions[i], figures, portIo);
            const std::lock_guard lock(casesMutex);
            cases[i] = std::move(result.testCase);
            return result.code;
        },
        SessionDeadline(LinkTestWaits(options)));
    const std::lock_guard lock(casesMutex);
    int code = all.worst;
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (all.givenUp[i]) {
            const bool stopped = StopAge().has_value();
            Outcome none;
            none.nothingSent = stopped;
            cases[i] = CaseOf(ForPort(options, ports[i]), none, 0, stopped ? kExitStopped : kExitNoPort,
                              stopped ? "stopped while the port kept a call from returning; given up"
                                      : "the session did not end by its deadline; given up");
        }
    // As with one port: the figures are out; the files change only the code.
    if (junit && !WriteReport(*junit, cases, io.err) && code == kExitOk)
        code = kExitNoOutput;
    if (!recording.Finish(io.err) && code == kExitOk)
        code = kExitNoOutput;
    return LeaveGivenUpSessions(all, code, io);
}
} // namespace

int RunLinkTest(const LinkTestOptions& options, std::span<const PortSpec> ports, Io io)
{
    if (ports.size() > 1)
        return RunOnPorts(options, ports, io);
    LinkTestOptions one = options;
    one.port = ports.front();
    return RunOnePort(one, io);
}

} // namespace cli
