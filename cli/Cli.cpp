#include "cli/Cli.h"

#include "cli/Arguments.h"
#include "cli/LinkTestCommand.h"
#include "cli/MonitorCommand.h"
#include "cli/OutputTargets.h"
#include "cli/PortsCommand.h"
#include "cli/SendCommand.h"
#include "cli/SettingsCommands.h"
#include "port/NetworkAddress.h"
#include "port/PortNames.h"
#include "session/ExitCode.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <optional>

namespace cli {

namespace {
// Every option's value is taken as text and checked here, so that each bad value gets a
// message that says what the option accepts (and "010" stays ten, not octal eight).
struct PortOptionTexts
{
    std::vector<std::string> ports; // each --port as given
    PortArguments port;             // the line settings
    std::string timeoutMs = "2000";
};

// `asks`: the command asks the module for its settings and waits for the answer.
// `several`: --port may be given more than once, one session per port.
void AddPortOptions(CLI::App* cmd, PortOptionTexts& o, bool asks = true, bool several = false)
{
    // One value each time it is given: "--port COM1 FILE" leaves FILE to the command.
    cmd->add_option("--port", o.ports,
                    several ? "COM1..COM6 (as the dialog maps them), a device path, or a network port "
                              "rfc2217://HOST:PORT or tcp://HOST:PORT; again for more modules at once"
                            : "COM1..COM6 (as the dialog maps them), a device path, or a network port "
                              "rfc2217://HOST:PORT or tcp://HOST:PORT; once")
        ->type_name("PORT")
        ->required()
        ->allow_extra_args(false);
    cmd->add_option("--baud", o.port.baud, "line speed: 1200, 2400, 4800, 9600, 19200 or 38400")
        ->type_name("BAUD")
        ->capture_default_str();
    cmd->add_option("--data-bits", o.port.dataBits, "8, 7 or 6")->type_name("BITS")->capture_default_str();
    cmd->add_option("--parity", o.port.parity, "N, O or E")->type_name("N|O|E")->capture_default_str();
    cmd->add_option("--stop-bits", o.port.stopBits, "1 or 2")->type_name("BITS")->capture_default_str();
    if (asks)
        cmd->add_option("--timeout-ms", o.timeoutMs, "how long to wait for the module's answer")
            ->type_name("MS")
            ->capture_default_str();
}

// The address of a packet sent in Master mode, as the dialog starts it (DA 255, RP 0).
void AddAddressOptions(CLI::App* cmd, std::string& da, std::string& rp)
{
    cmd->add_option("--da", da, "destination address, 0..255")->type_name("N")->capture_default_str();
    cmd->add_option("--rp", rp, "repeater flags, 0..255 (0x.. for hexadecimal)")->type_name("N")->capture_default_str();
}

// Collects the messages of bad values; a command runs only when there are none.
class Checker
{
public:
    template <typename T> std::optional<T> Take(const Parsed<T>& parsed)
    {
        if (const auto* message = std::get_if<std::string>(&parsed)) {
            m_messages.push_back(*message);
            return std::nullopt;
        }
        return std::get<T>(parsed);
    }
    // An option that was given: its value in [low, high].
    std::optional<int> Range(const CLI::Option* given, std::string_view name, const std::string& text, long low,
                             long high)
    {
        return given->count() ? Take(ParseInRange(name, text, low, high)) : std::nullopt;
    }
    void Fail(std::string message) { m_messages.push_back(std::move(message)); }
    void Outputs(std::initializer_list<NamedOutput> outputs)
    {
        for (std::string& message : OutputProblems(std::span(outputs.begin(), outputs.size())))
            Fail(std::move(message));
    }
    bool Ok() const { return m_messages.empty(); }
    int Report(std::ostream& err) const
    {
        for (const std::string& m : m_messages)
            err << "quorvane-cli: " << m << "\n";
        err << "Run with --help for more information.\n";
        return kExitUsage;
    }

private:
    std::vector<std::string> m_messages;
};

std::string CommandList(const CLI::App& level)
{
    std::string list;
    for (const CLI::App* sub : level.get_subcommands([](const CLI::App*) { return true; }))
        list += (list.empty() ? "" : ", ") + sub->get_name();
    return list;
}

// CLI11 answers a command it does not know, or none, with "A subcommand is required"; this
// names the word instead and lists the commands of that level. Nothing when the commands are
// fine or an option of that level stands first (--help, --version).
std::optional<std::string> CommandMistake(const CLI::App& app, const std::vector<std::string>& args)
{
    const CLI::App* level = &app;
    std::string path; // the commands so far, each followed by a blank
    for (auto word = args.begin(); level->get_require_subcommand_min() > 0; ++word) {
        const std::string missing = path.empty() ? std::string("a command is required") : path + "needs a command";
        if (word == args.end())
            return missing + "; commands: " + CommandList(*level);
        if (word->starts_with("-")) {
            if (level->get_option_no_throw(*word))
                return std::nullopt;
            return missing + " before \"" + *word + "\"; commands: " + CommandList(*level);
        }
        const auto named = level->get_subcommands([&](const CLI::App* sub) { return sub->get_name() == *word; });
        if (named.empty())
            return "unknown " + path + "command \"" + *word + "\"; commands: " + CommandList(*level);
        level = named.front();
        path += *word + " ";
    }
    return std::nullopt;
}

// CLI11's own messages carry the program's name as ours do. CLI11 2.1 lists unexpected
// arguments last first; here they stand in the order given. (Its ExtrasError carries the
// command's name as its error name, so the type tells it.)
std::string FailureMessage(const CLI::App* app, const CLI::Error& e)
{
    std::string text = e.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        const std::vector<std::string> extras = app->remaining(true);
        text = extras.size() > 1 ? "The following arguments were not expected:"
                                 : "The following argument was not expected:";
        for (const std::string& extra : extras)
            text += " " + extra;
    }
    return "quorvane-cli: " + text + "\nRun with --help for more information.\n";
}

// The ports given; a command that is not named in kSeveralPorts takes one. The same port
// twice (also by two names: COM1 and the device it stands for, a link, or a network port
// written two ways) would only fail to open the second time, or throw the first session off
// its server, and is refused here.
constexpr const char* kSeveralPorts = "read, linktest, send and profile diff|apply";

std::vector<PortSpec> Ports(Checker& check, const PortOptionTexts& o, const char* singleCommand)
{
    if (singleCommand && o.ports.size() > 1) {
        check.Fail(std::string(singleCommand) + " takes one --port, not " + std::to_string(o.ports.size()) + " (" +
                   kSeveralPorts + " take several)");
        return {};
    }
    std::vector<PortSpec> specs;
    for (const std::string& text : o.ports) {
        PortArguments args = o.port;
        args.port = text;
        const auto spec = check.Take(ParsePort(args));
        if (!spec)
            return {};
        for (const PortSpec& earlier : specs) {
            const std::string earlierPath = earlier.DevicePath(), path = spec->DevicePath();
            const bool network = port::LooksLikeNetworkAddress(earlierPath) && port::LooksLikeNetworkAddress(path);
            if (earlier.Name() == spec->Name() ||
                (network ? SameNetworkPort(earlierPath, path) : SameFile(earlierPath, path))) {
                check.Fail("--port " + text + " is given twice" +
                           (earlier.Name() == spec->Name() ? std::string() : " (as " + earlier.Name() + ")") +
                           ": one session per port");
                return {};
            }
        }
        specs.push_back(*spec);
    }
    return specs;
}

SettingsOptions Settings(Checker& check, const PortOptionTexts& o, std::vector<PortSpec>& ports,
                         const char* singleCommand)
{
    SettingsOptions s;
    ports = Ports(check, o, singleCommand);
    if (!ports.empty())
        s.port = ports.front();
    if (auto ms = check.Take(ParseInRange("--timeout-ms", o.timeoutMs, 1, 3600000)))
        s.timeout = std::chrono::milliseconds(*ms);
    return s;
}
} // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CLI::App app{"quorvane-cli: configure and test Ostrel radio modem modules over a serial line, without a window.\n"
                 "A port is COM1..COM6, a device path, or a serial device server on the network "
                 "(rfc2217://HOST:PORT, tcp://HOST:PORT).\n"
                 "Exit codes: 0 success, 1 threshold missed or verify differs, 2 bad usage, 3 port cannot be "
                 "opened or went away, 4 no answer from the module, 5 stopped by Ctrl+C or SIGTERM, 6 an output "
                 "file could not be written, 128+N a second signal N ended it at once. With several --port, the "
                 "worst of the ports' codes: 2, 3, 4, 1, 5, 6, 0.",
                 "quorvane-cli"};
    app.require_subcommand(1, 1);
    app.failure_message(FailureMessage);
    app.set_version_flag("--version", std::string("quorvane-cli ") + QUORVANE_VERSION, "print the version and exit");
    Io io{out, err};
    Checker check;
    std::function<int()> command;

    // ports
    bool portsJson = false;
    auto* ports = app.add_subcommand("ports", "list COM1..COM6 and /dev/serial/by-id with their access rights");
    ports->add_flag("--json", portsJson, "JSON instead of a table");
    ports->callback([&] { command = [&] { return RunPorts(portsJson, io); }; });

    // read
    PortOptionTexts readPort;
    bool readJson = false;
    auto* read = app.add_subcommand("read", "ask the module for its settings (\"$?\") and print the EEPROM report");
    AddPortOptions(read, readPort, true, true);
    read->add_flag("--json", readJson, "JSON instead of the report text");
    std::vector<PortSpec> readPorts;
    read->callback([&] {
        SettingsOptions s = Settings(check, readPort, readPorts, nullptr);
        s.json = readJson;
        command = [&, s] { return RunRead(s, readPorts, io); };
    });

    // write
    PortOptionTexts writePort;
    std::string id, da, rp, channel, uartBaud, uartParity;
    bool writeVerify = false;
    auto* write = app.add_subcommand("write", "change the given settings and write all five setting lines");
    AddPortOptions(write, writePort);
    auto* idOpt = write->add_option("--id", id, "module ID, 0..255")->type_name("N");
    auto* daOpt = write->add_option("--da", da, "destination address, 0..255")->type_name("N");
    auto* rpOpt = write->add_option("--rp", rp, "repeater flags, 0..255 (0x.. for hexadecimal)")->type_name("N");
    auto* chOpt =
        write->add_option("--channel", channel, "RF channel, 0..19 (0..9: 219.000..219.225 MHz)")->type_name("N");
    auto* baudOpt = write->add_option("--uart-baud", uartBaud, "module UART speed: 1200..38400")->type_name("BAUD");
    auto* parityOpt =
        write->add_option("--uart-parity", uartParity, "module UART parity: N, O or E")->type_name("N|O|E");
    write->add_flag("--verify", writeVerify, "read the settings back and compare (exit 1 when they differ)");
    write->callback([&] {
        std::vector<PortSpec> ports;
        SettingsOptions s = Settings(check, writePort, ports, "write");
        s.verify = writeVerify;
        SettingChanges c;
        c.id = check.Range(idOpt, "--id", id, 0, 255);
        c.da = check.Range(daOpt, "--da", da, 0, 255);
        c.rp = check.Range(rpOpt, "--rp", rp, 0, 255);
        c.channel = check.Range(chOpt, "--channel", channel, 0, 19);
        if (baudOpt->count())
            c.rate = check.Take(ParseModuleBaud(uartBaud));
        if (parityOpt->count())
            c.parity = check.Take(ParseParityLetter("--uart-parity", uartParity));
        command = [&, s, c] { return RunWrite(s, c, io); };
    });

    // profile save|apply|diff FILE
    auto* profile = app.add_subcommand("profile", "keep the six settings in a JSON file, apply it, compare with it");
    profile->require_subcommand(1, 1);
    struct ProfileCommand
    {
        ProfileAction action;
        const char* name;
        const char* help;
        PortOptionTexts port;
        std::string file;
        bool verify = false;
        std::vector<PortSpec> ports = {};
    };
    std::array<ProfileCommand, 3> profileCommands{{
        {ProfileAction::Save, "save", "read the module and write its settings to FILE", {}, {}},
        {ProfileAction::Apply, "apply", "write FILE's settings to the module when something differs", {}, {}},
        {ProfileAction::Diff, "diff", "print what differs, module -> FILE (exit 1 when something does)", {}, {}},
    }};
    for (ProfileCommand& p : profileCommands) {
        auto* sub = profile->add_subcommand(p.name, p.help);
        sub->add_option("FILE", p.file, "the profile (JSON)")->required();
        AddPortOptions(sub, p.port, true, p.action != ProfileAction::Save);
        if (p.action == ProfileAction::Apply)
            sub->add_flag("--verify", p.verify, "read the settings back and compare (exit 1 when they differ)");
        sub->callback([&] {
            SettingsOptions s =
                Settings(check, p.port, p.ports, p.action == ProfileAction::Save ? "profile save" : nullptr);
            s.verify = p.verify;
            command = [&, s] { return RunProfile(p.action, p.file, s, p.ports, io); };
        });
    }

    // monitor
    PortOptionTexts monitorPort;
    MonitorOptions m;
    std::string monitorDuration;
    auto* monitor = app.add_subcommand("monitor", "print every frame, packet and reply line with a timestamp");
    AddPortOptions(monitor, monitorPort, false);
    monitor->add_flag("--master", m.master, "the module is a master station: SLIP frames (else bare packets)");
    monitor->add_flag("--json", m.json, "JSON lines instead of text");
    auto* logOpt =
        monitor->add_option("--log", m.logFile, "also append the lines to this file (in place when the monitor ends)")
            ->type_name("FILE");
    auto* monitorPcapngOpt =
        monitor->add_option("--pcapng", m.pcapngFile, "record the traffic to this pcapng file")->type_name("FILE");
    auto* monitorDurationOpt =
        monitor->add_option("--duration", monitorDuration, "stop after S seconds (else Ctrl+C)")->type_name("S");
    monitor->callback([&] {
        std::vector<PortSpec> ports;
        m.port = Settings(check, monitorPort, ports, "monitor").port;
        if (auto s = check.Range(monitorDurationOpt, "--duration", monitorDuration, 1, 31536000))
            m.duration = std::chrono::seconds(*s);
        check.Outputs({{"--log", logOpt->count() != 0, m.logFile},
                       {"--pcapng", monitorPcapngOpt->count() != 0, m.pcapngFile, true}});
        command = [&] { return RunMonitor(m, io); };
    });

    // linktest
    PortOptionTexts linkPort;
    std::vector<PortSpec> linkPorts;
    LinkTestOptions l;
    std::string linkDa = "255", linkRp = "0", count, duration, interval, maxLoss, echoWait = "3000";
    auto* linktest = app.add_subcommand(
        "linktest", "send the transmit test's packets and count the echoes, or (--receive) identify arriving ones");
    AddPortOptions(linktest, linkPort, false, true);
    linktest->add_flag("--master", l.master, "send SLIP frames addressed by --da and --rp (else bare packets)");
    AddAddressOptions(linktest, linkDa, linkRp);
    auto* countOpt = linktest->add_option("--count", count, "send N packets")->type_name("N");
    auto* durationOpt = linktest->add_option("--duration", duration, "send (or receive) for S seconds")->type_name("S");
    countOpt->excludes(durationOpt);
    auto* intervalOpt =
        linktest->add_option("--interval-ms", interval, "a fixed pause between packets (else the dialog's intervals)")
            ->type_name("MS");
    auto* maxLossOpt =
        linktest->add_option("--max-loss", maxLoss, "exit 1 when more than PCT percent are lost")->type_name("PCT");
    linktest->add_option("--echo-wait-ms", echoWait, "how long an echo may take; later ones count as lost")
        ->type_name("MS")
        ->capture_default_str();
    linktest->add_flag("--receive", l.receive, "receive test packets instead of sending them");
    linktest->add_flag("--json", l.json, "JSON instead of text");
    auto* junitOpt =
        linktest->add_option("--junit", l.junitFile, "write a JUnit XML report to FILE (- for standard output)")
            ->type_name("FILE");
    auto* linkPcapngOpt =
        linktest->add_option("--pcapng", l.pcapngFile, "record the traffic to this pcapng file")->type_name("FILE");
    linktest->callback([&] {
        const SettingsOptions s = Settings(check, linkPort, linkPorts, nullptr);
        l.port = s.port;
        l.da = check.Take(ParseInRange("--da", linkDa, 0, 255)).value_or(255);
        l.rp = check.Take(ParseInRange("--rp", linkRp, 0, 255)).value_or(0);
        if (auto n = check.Range(countOpt, "--count", count, 1, 100000000))
            l.count = *n;
        if (auto sec = check.Range(durationOpt, "--duration", duration, 1, 31536000))
            l.duration = std::chrono::seconds(*sec);
        l.intervalMs = check.Range(intervalOpt, "--interval-ms", interval, 1, 3600000);
        if (auto ms = check.Take(ParseInRange("--echo-wait-ms", echoWait, 0, 3600000)))
            l.echoWait = std::chrono::milliseconds(*ms);
        if (maxLossOpt->count()) {
            char* end = nullptr;
            const double pct = std::strtod(maxLoss.c_str(), &end);
            if (maxLoss.empty() || *end != '\0' || !(pct >= 0.0 && pct <= 100.0))
                check.Fail("--max-loss must be a percentage from 0 to 100, not \"" + maxLoss + "\"");
            else
                l.maxLoss = pct;
        }
        // One message for --receive: --count (which excludes --duration) is the mistake to name.
        if (l.receive && countOpt->count())
            check.Fail("linktest --receive takes --duration S, not --count (the number of packets to send)");
        else if (l.receive && !durationOpt->count())
            check.Fail("linktest --receive needs --duration S");
        if (!l.receive && !countOpt->count() && !durationOpt->count())
            check.Fail("linktest needs --count N or --duration S");
        check.Outputs({{"--junit", junitOpt->count() != 0, l.junitFile},
                       {"--pcapng", linkPcapngOpt->count() != 0, l.pcapngFile, true}});
        command = [&] { return RunLinkTest(l, linkPorts, io); };
    });

    // send
    PortOptionTexts sendPort;
    std::vector<PortSpec> sendPorts;
    SendOptions so;
    std::string sendDa = "255", sendRp = "0", sendText, sendLed, sendEchoWait = "3000";
    auto* send = app.add_subcommand("send", "send a text or LED packet as the dialog's \"Send\" and LED buttons do");
    AddPortOptions(send, sendPort, false, true);
    send->add_flag("--master", so.master, "send an SLIP frame addressed by --da and --rp (else the bare packet)");
    AddAddressOptions(send, sendDa, sendRp);
    auto* textOpt =
        send->add_option("--text", sendText, "a text packet: at most 20 bytes in code page 949, CR LF after it")
            ->type_name("TEXT");
    auto* ledOpt =
        send->add_option("--led", sendLed, "an LED packet: LED 1..3, on or off (2:on)")->type_name("N:on|off");
    textOpt->excludes(ledOpt);
    send->add_flag("--echo", so.echo, "wait for the packet to come back and print its round trip");
    auto* sendEchoWaitOpt =
        send->add_option("--echo-wait-ms", sendEchoWait, "how long the echo may take (exit 4 after that)")
            ->type_name("MS")
            ->capture_default_str();
    send->add_flag("--json", so.json, "JSON instead of text");
    send->callback([&] {
        so.port = Settings(check, sendPort, sendPorts, nullptr).port;
        const auto da = check.Take(ParseInRange("--da", sendDa, 0, 255));
        const auto rp = check.Take(ParseInRange("--rp", sendRp, 0, 255));
        if (const auto ms = check.Take(ParseInRange("--echo-wait-ms", sendEchoWait, 1, 3600000)))
            so.echoWait = std::chrono::milliseconds(*ms);
        if (sendEchoWaitOpt->count() && !so.echo)
            check.Fail("send --echo-wait-ms needs --echo");
        if (textOpt->count()) {
            if (const auto text = check.Take(ParseSendText(sendText)); text && da && rp)
                so.frame = protocol::BuildTextFrame(*rp, static_cast<unsigned>(*da), text->cp949);
        } else if (ledOpt->count()) {
            if (const auto led = check.Take(ParseLedSwitch(sendLed)); led && da && rp)
                so.frame = protocol::BuildLedFrame(*rp, static_cast<unsigned>(*da), led->led, led->state);
        } else {
            check.Fail("send needs --text TEXT or --led N:on|off");
        }
        command = [&] { return RunSend(so, sendPorts, io); };
    });

    if (const auto mistake = CommandMistake(app, args)) {
        check.Fail(*mistake);
        return check.Report(err);
    }
    std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e, out, err);
        return code == 0 ? kExitOk : kExitUsage;
    }
    if (!check.Ok())
        return check.Report(err);
    return command ? command() : kExitUsage;
}

} // namespace cli
