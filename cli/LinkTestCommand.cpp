#include "cli/LinkTestCommand.h"

#include "cli/JUnitReport.h"
#include "cli/ManyPorts.h"
#include "cli/OutputFile.h"
#include "cli/PortRun.h"
#include "protocol/TestRandom.h"
#include "session/ExitCode.h"
#include "session/JsonText.h"
#include "session/LinkTest.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

namespace cli {

namespace {
using Outcome = LinkOutcome;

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

PortResult RunOnSession(const LinkTestOptions& options, PortSession& session, bool figures, Io io)
{
    const LinkOutcome o = TestLink(session, options);
    if (!o.writeFailed.empty())
        return Broken(options, kExitNoPort, o.writeFailed, io);
    return Finish(options, o, o.seconds, figures, io);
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

void AddLinkTestCommand(CLI::App& app, CommandChoice& choice)
{
    struct Texts
    {
        PortOptionTexts port;
        std::vector<PortSpec> ports = {}; // checked, once the command is named
        LinkTestOptions options;
        std::string da = "255", rp = "0", count, duration, interval, maxLoss, echoWait = "3000";
    };
    auto t = std::make_shared<Texts>();
    LinkTestOptions& l = t->options;
    auto* linktest = app.add_subcommand(
        "linktest", "send the transmit test's packets and count the echoes, or (--receive) identify arriving ones");
    AddPortOptions(linktest, t->port, true);
    linktest->add_flag("--master", l.master, "send SLIP frames addressed by --da and --rp (else bare packets)");
    AddAddressOptions(linktest, t->da, t->rp);
    auto* countOpt = linktest->add_option("--count", t->count, "send N packets")->type_name("N");
    auto* durationOpt =
        linktest->add_option("--duration", t->duration, "send (or receive) for S seconds")->type_name("S");
    countOpt->excludes(durationOpt);
    auto* intervalOpt =
        linktest
            ->add_option("--interval-ms", t->interval, "a fixed pause between packets (else the dialog's intervals)")
            ->type_name("MS");
    auto* maxLossOpt =
        linktest->add_option("--max-loss", t->maxLoss, "exit 1 when more than PCT percent are lost")->type_name("PCT");
    linktest->add_option("--echo-wait-ms", t->echoWait, "how long an echo may take; later ones count as lost")
        ->type_name("MS")
        ->capture_default_str();
    linktest->add_flag("--receive", l.receive, "receive test packets instead of sending them");
    linktest->add_flag("--json", l.json, "JSON instead of text");
    auto* junitOpt =
        linktest->add_option("--junit", l.junitFile, "write a JUnit XML report to FILE (- for standard output)")
            ->type_name("FILE");
    auto* pcapngOpt = AddPcapngOption(linktest, l.pcapngFile);
    linktest->callback([t, countOpt, durationOpt, intervalOpt, maxLossOpt, junitOpt, pcapngOpt, &choice] {
        Checker& check = choice.check;
        LinkTestOptions& options = t->options;
        t->ports = Ports(check, t->port, nullptr);
        options.port = FirstPort(t->ports);
        options.da = check.Take(ParseInRange("--da", t->da, 0, 255)).value_or(255);
        options.rp = check.Take(ParseInRange("--rp", t->rp, 0, 255)).value_or(0);
        if (auto n = check.Range(countOpt, "--count", t->count, 1, 100000000))
            options.count = *n;
        if (auto sec = check.Range(durationOpt, "--duration", t->duration, 1, 31536000))
            options.duration = std::chrono::seconds(*sec);
        options.intervalMs = check.Range(intervalOpt, "--interval-ms", t->interval, 1, 3600000);
        if (auto ms = check.Take(ParseInRange("--echo-wait-ms", t->echoWait, 0, 3600000)))
            options.echoWait = std::chrono::milliseconds(*ms);
        if (maxLossOpt->count()) {
            const std::string& maxLoss = t->maxLoss;
            char* end = nullptr;
            const double pct = std::strtod(maxLoss.c_str(), &end);
            if (maxLoss.empty() || *end != '\0' || !(pct >= 0.0 && pct <= 100.0))
                check.Fail("--max-loss must be a percentage from 0 to 100, not \"" + maxLoss + "\"");
            else
                options.maxLoss = pct;
        }
        // One message for --receive: --count (which excludes --duration) is the mistake to name.
        if (options.receive && countOpt->count())
            check.Fail("linktest --receive takes --duration S, not --count (the number of packets to send)");
        else if (options.receive && !durationOpt->count())
            check.Fail("linktest --receive needs --duration S");
        if (!options.receive && !countOpt->count() && !durationOpt->count())
            check.Fail("linktest needs --count N or --duration S");
        check.Outputs({{"--junit", junitOpt->count() != 0, options.junitFile},
                       {"--pcapng", pcapngOpt->count() != 0, options.pcapngFile, true}});
        choice.run = [t, io = choice.io] { return RunLinkTest(t->options, t->ports, io); };
    });
}

} // namespace cli
