// What the commands' options share. Each command declares its own options beside it (the
// Add...Command functions of the command headers) and turns their texts into its options
// when it is the one named; here are the port's options, the address of a Master-mode packet,
// the checks of the ports given, and the collection of the messages of bad values. Every
// option's value is taken as text and checked, so that each bad value gets a message that says
// what the option accepts (and "010" stays ten, not octal eight).
#pragma once

#include "cli/Arguments.h"
#include "cli/Io.h"
#include "cli/OutputTargets.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace cli {

struct PortOptionTexts
{
    std::vector<std::string> ports; // each --port as given
    PortArguments port;             // the line settings
};

// --port and the line settings. `several`: --port may be given more than once, one session
// per port.
void AddPortOptions(CLI::App* cmd, PortOptionTexts& o, bool several = false);

// The address of a packet sent in Master mode, as the dialog starts it (DA 255, RP 0).
void AddAddressOptions(CLI::App* cmd, std::string& da, std::string& rp);

// --pcapng FILE: the traffic recorded (checked with the command's other outputs, Checker::Outputs).
CLI::Option* AddPcapngOption(CLI::App* cmd, std::string& file);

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
                             long high);
    void Fail(std::string message) { m_messages.push_back(std::move(message)); }
    void Outputs(std::initializer_list<NamedOutput> outputs);
    bool Ok() const { return m_messages.empty(); }
    // Writes the messages and returns the exit code of bad usage.
    int Report(std::ostream& err) const;

private:
    std::vector<std::string> m_messages;
};

// The ports given; a command that is named in singleCommand takes one. The same port twice
// (also by two names: COM1 and the device it stands for, a link, or a network port written
// two ways) would only fail to open the second time, or throw the first session off its
// server, and is refused.
std::vector<PortSpec> Ports(Checker& check, const PortOptionTexts& o, const char* singleCommand);
// The session's port: the first one given (a default one when the ports were refused, and
// the command does not run).
PortSpec FirstPort(const std::vector<PortSpec>& ports);

// What the parse of the arguments leaves: the messages of the values that were refused, and
// the command the arguments named, bound to its checked options by its callback.
struct CommandChoice
{
    explicit CommandChoice(Io io) : io(io) {}
    Io io;
    Checker check;
    std::function<int()> run;
};

} // namespace cli
