#include "cli/Cli.h"

#include "cli/CommandOptions.h"
#include "cli/LinkTestCommand.h"
#include "cli/MonitorCommand.h"
#include "cli/PortsCommand.h"
#include "cli/SendCommand.h"
#include "cli/SettingsCommands.h"
#include "session/ExitCode.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace cli {

namespace {
std::string CommandList(const CLI::App& level)
{
    std::string list;
    // With a filter CLI11 searches the declared commands; without one it would return the parsed
    // ones, and CommandMistake runs before the parse.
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
    // Walks down while the level demands a command. For "profile aply" the first word makes
    // `profile` the level and the path "profile "; the second matches none of its commands,
    // giving: unknown profile command "aply". `profile` alone reaches the end and gives "profile
    // needs a command". A command without subcommands has a minimum of 0 and ends the loop.
    for (auto word = args.begin(); level->get_require_subcommand_min() > 0; ++word) {
        const std::string missing = path.empty() ? std::string("a command is required") : path + "needs a command";
        if (word == args.end())
            return missing + "; commands: " + CommandList(*level);
        if (word->starts_with("-")) {
            // An option this level knows is left to CLI11, so that --help works without a command.
            // Another one, such as --port before `read`, is reported as standing before the
            // missing command.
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
    CommandChoice choice(Io{out, err});
    // The help lists the commands in this order.
    AddPortsCommand(app, choice);
    AddReadCommand(app, choice);
    AddWriteCommand(app, choice);
    AddProfileCommand(app, choice);
    AddMonitorCommand(app, choice);
    AddLinkTestCommand(app, choice);
    AddSendCommand(app, choice);

    if (const auto mistake = CommandMistake(app, args)) {
        choice.check.Fail(*mistake);
        return choice.check.Report(err);
    }
    std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e, out, err);
        return code == 0 ? kExitOk : kExitUsage;
    }
    if (!choice.check.Ok())
        return choice.check.Report(err);
    return choice.run ? choice.run() : kExitUsage;
}

} // namespace cli
