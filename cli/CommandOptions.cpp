/*
 * Declares the options that several commands share and checks their texts once CLI11 has stored
 * them. The Add functions run while the commands are set up and bind options to the caller's
 * strings; Checker and Ports come later, in a command's callback. Checker gathers messages instead
 * of stopping, so one run can report several mistakes, and RunCli starts the command only if none
 * were gathered. Ports joins each --port text with the common line settings and refuses a port
 * named twice.
 */
#include "cli/CommandOptions.h"

#include "port/NetworkAddress.h"
#include "session/ExitCode.h"

#include <CLI/CLI.hpp>

#include <span>

namespace cli {

// CLI11 writes into o during the parse, so o must outlive the parse. The flag several changes only
// the help text; the limit to one port is enforced in Ports.
void AddPortOptions(CLI::App* cmd, PortOptionTexts& o, bool several)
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
    // capture_default_str takes the text the field holds at this moment for the help, so defaults
    // must be set before the options are added.
    cmd->add_option("--baud", o.port.baud, "line speed: 1200, 2400, 4800, 9600, 19200 or 38400")
        ->type_name("BAUD")
        ->capture_default_str();
    cmd->add_option("--data-bits", o.port.dataBits, "8, 7 or 6")->type_name("BITS")->capture_default_str();
    cmd->add_option("--parity", o.port.parity, "N, O or E")->type_name("N|O|E")->capture_default_str();
    cmd->add_option("--stop-bits", o.port.stopBits, "1 or 2")->type_name("BITS")->capture_default_str();
}

void AddAddressOptions(CLI::App* cmd, std::string& da, std::string& rp)
{
    cmd->add_option("--da", da, "destination address, 0..255")->type_name("N")->capture_default_str();
    cmd->add_option("--rp", rp, "repeater flags, 0..255 (0x.. for hexadecimal)")->type_name("N")->capture_default_str();
}

// The option is returned so that the caller can ask count() whether it was given, which an empty
// file text alone would not tell.
CLI::Option* AddPcapngOption(CLI::App* cmd, std::string& file)
{
    return cmd->add_option("--pcapng", file, "record the traffic to this pcapng file")->type_name("FILE");
}

std::optional<int> Checker::Range(const CLI::Option* given, std::string_view name, const std::string& text, long low,
                                  long high)
{
    // No value means either that the option was absent or that it was refused; only the refusal
    // leaves a message.
    return given->count() ? Take(ParseInRange(name, text, low, high)) : std::nullopt;
}

void Checker::Outputs(std::initializer_list<NamedOutput> outputs)
{
    for (std::string& message : OutputProblems(std::span(outputs.begin(), outputs.size())))
        Fail(std::move(message));
}

int Checker::Report(std::ostream& err) const
{
    for (const std::string& m : m_messages)
        err << "quorvane-cli: " << m << "\n";
    err << "Run with --help for more information.\n";
    // Returned even when there are no messages, so callers test Ok() or call Fail() first.
    return kExitUsage;
}

namespace {
// The commands that take several --port (the message to a single-port command names them).
constexpr const char* kSeveralPorts = "read, linktest, send and profile diff|apply";
} // namespace

std::vector<PortSpec> Ports(Checker& check, const PortOptionTexts& o, const char* singleCommand)
{
    // A null singleCommand stands for a command that takes several ports.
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
        // The line settings are common to all ports, so a bad --baud would be refused again for
        // each one; stopping here keeps it to one message.
        if (!spec)
            return {};
        for (const PortSpec& earlier : specs) {
            const std::string earlierPath = earlier.DevicePath(), path = spec->DevicePath();
            // Only two network texts are compared as servers; any other pair is compared as files.
            const bool network = port::LooksLikeNetworkAddress(earlierPath) && port::LooksLikeNetworkAddress(path);
            // Equal names settle it first, which spares the file check or a host lookup that may
            // wait.
            if (earlier.Name() == spec->Name() ||
                (network ? SameNetworkPort(earlierPath, path) : SameFile(earlierPath, path))) {
                // The earlier name is added only when it differs from this one, since otherwise
                // the text itself shows the repetition.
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

PortSpec FirstPort(const std::vector<PortSpec>& ports)
{
    return ports.empty() ? PortSpec() : ports.front();
}

} // namespace cli
