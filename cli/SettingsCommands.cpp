/*
 * Runs the module's setting commands in two stages. While the arguments are parsed, a subcommand's
 * callback checks the option texts and stores a closure in choice.run; when that closure runs,
 * every session opens its port and reads the module first, whatever the command. What was read is
 * then printed, saved, compared with a profile, or used as the base for a write. The write and
 * profile apply paths meet in WriteAndVerify. Results go to io.out, reasons to io.err, and the
 * outcome is the exit code.
 */
#include "cli/SettingsCommands.h"

#include "cli/ManyPorts.h"
#include "cli/OutputFile.h"
#include "cli/Profile.h"
#include "session/ExitCode.h"
#include "session/JsonText.h"
#include "session/PortSession.h"

#include <CLI/CLI.hpp>

#include <array>
#include <memory>
#include <variant>

namespace cli {

namespace {
// An open port with the reply collector listening on it.
struct SettingSession
{
    explicit SettingSession(const SettingsOptions& options) : session(options.port)
    {
        // The handler captures this, so a SettingSession must stay where it was built: callers
        // keep it as a local and hand it on by reference.
        session.OnBytes([this](Bytes bytes) { replies.Feed(bytes); });
        if (options.severalPorts)
            session.NameInNotes();
    }
    PortSession session;
    ReplyCollector replies;
};

// Why no answer came: the port went away (the device, the connection: the bench's fault, with
// the reason), the request could not be written, the operator stopped the wait, or the module
// is silent.
int NoAnswer(const PortSession& session, const SettingsOptions& options, Io io)
{
    const Failure why = WhyNoAnswer(session, options.timeout);
    io.err << "quorvane-cli: " << why.message << "\n";
    return why.code;
}

// Opens the port and reads the module: its settings, or the exit code that ends the command.
std::variant<ModuleSettings, int> OpenAndRead(SettingSession& s, const SettingsOptions& options, Io io)
{
    // Open is given io.err for its reason, so only its code is passed on here.
    if (const int code = s.session.Open(io.err))
        return code;
    if (const auto settings = ReadSettings(s.session, s.replies, options.timeout))
        return *settings;
    return NoAnswer(s.session, options, io);
}

// Writes the settings, prints the lines, and with --verify reads them back.
int WriteAndVerify(SettingSession& s, const ModuleSettings& wanted, const SettingsOptions& options, Io io)
{
    // A stop asked for during the read is honoured here, while the module still holds its old
    // settings.
    if (StopRequested()) {
        io.err << "quorvane-cli: stopped before the write; nothing was written\n";
        return kExitStopped;
    }
    const int written = WriteSettings(s.session, wanted, [&](const std::string& line) { io.out << line << "\n"; });
    // Flushed so that the lines sent are visible before a partial-write message or the wait of the
    // verify.
    io.out << std::flush;
    // Anything short of the full count can leave the module with a mix of old and new settings, so
    // the count goes into the message and no verify follows.
    if (written != kSettingLines) {
        io.err << "quorvane-cli: " << PartialWriteText(options.port.Name(), written) << "\n";
        return kExitNoPort;
    }
    if (!options.verify)
        return kExitOk;
    // The new settings are out by now but unchecked, so a stop must not end as kExitOk.
    if (StopRequested()) {
        io.err << "quorvane-cli: stopped after the write, before the verify\n";
        return kExitStopped;
    }
    const auto stored = ReadSettings(s.session, s.replies, options.timeout);
    if (!stored)
        return NoAnswer(s.session, options, io);
    // The argument order sets the direction of the printed lines: wanted first gives written ->
    // read back, and profile diff passes the module first for module -> FILE.
    const auto differences = Differences(wanted, *stored);
    if (differences.empty()) {
        io.out << "verified\n";
        return kExitOk;
    }
    io.err << "quorvane-cli: verify failed, written -> read back:\n";
    for (const std::string& d : differences)
        io.err << "  " << d << "\n";
    return kExitFailed;
}
} // namespace

// Works on its own copy of what was read, and a field without a value keeps the module's. With
// only channel 5 given, a module at id 1, channel 0 becomes id 1, channel 5.
ModuleSettings SettingChanges::AppliedTo(ModuleSettings s) const
{
    s.id = id.value_or(s.id);
    s.da = da.value_or(s.da);
    s.rp = rp.value_or(s.rp);
    s.channel = channel.value_or(s.channel);
    s.rate = rate.value_or(s.rate);
    s.parity = parity.value_or(s.parity);
    return s;
}

namespace {
int ReadOne(const SettingsOptions& options, Io io)
{
    SettingSession s(options);
    const auto read = OpenAndRead(s, options, io);
    if (const int* code = std::get_if<int>(&read))
        return *code;
    const auto& settings = std::get<ModuleSettings>(read);
    if (!options.json) {
        io.out << ReportText(settings) << "\n";
    } else if (!options.severalPorts) {
        io.out << JsonText(ReadJson(settings), 2) << "\n";
    } else {
        // An ordered object keeps insertion order, so "port" leads the line and the settings
        // follow it.
        nlohmann::ordered_json line = {{"port", options.port.Name()}};
        line.update(ReadJson(settings));
        io.out << JsonText(line) << "\n";
    }
    return kExitOk;
}

// One port as ever; several at once, each session with a copy of the options for its port.
template <typename Run> int OnPorts(const SettingsOptions& options, std::span<const PortSpec> ports, Io io, Run run)
{
    // At most: a read, the five lines, and the verify's read, each write with its own bound.
    const std::chrono::milliseconds write{PortSession::kWriteTimeoutMs};
    // With the default timeout of 2000 ms and a write bound of W ms this is 2 * (W + 2000) + 5 *
    // (W + 100) = 7 * W + 4500 ms.
    const auto waits = 2 * (write + options.timeout) + kSettingLines * (write + std::chrono::milliseconds(100));
    return RunCommandOnPorts(options, ports, PortOutput{!options.json, options.json}, io, waits, run);
}
} // namespace

int RunRead(const SettingsOptions& options, std::span<const PortSpec> ports, Io io)
{
    return OnPorts(options, ports, io, ReadOne);
}

// The read has to come first because all the setting lines are written, not just the changed ones:
// fields that were not given must carry the module's own values. It runs on options.port alone, so
// OnPorts is not involved.
int RunWrite(const SettingsOptions& options, const SettingChanges& changes, Io io)
{
    SettingSession s(options);
    const auto read = OpenAndRead(s, options, io);
    if (const int* code = std::get_if<int>(&read))
        return *code;
    return WriteAndVerify(s, changes.AppliedTo(std::get<ModuleSettings>(read)), options, io);
}

namespace {
// profile save|apply|diff on one port, with the profile read (diff, apply) or its file open
// (save).
int ProfileOne(ProfileAction action, OutputFile& saved, const std::optional<ModuleSettings>& profile,
               const SettingsOptions& options, Io io)
{
    SettingSession s(options);
    const auto read = OpenAndRead(s, options, io);
    if (const int* code = std::get_if<int>(&read))
        return *code;
    const ModuleSettings* current = &std::get<ModuleSettings>(read);

    switch (action) {
    case ProfileAction::Save: {
        const std::string text = ProfileJson(*current).dump(2) + "\n";
        // Both steps must succeed before the save counts; a failure in either gives kExitNoOutput
        // with the file's own error.
        if (!saved.Write(text) || !saved.Commit()) {
            io.err << "quorvane-cli: " << saved.Error() << "\n";
            return kExitNoOutput;
        }
        // When the target is standard output, Write has already put the text there, and printing
        // it again would double it.
        if (!saved.IsStandardOutput())
            io.out << text;
        return kExitOk;
    }
    case ProfileAction::Diff: {
        // profile has a value for Diff and Apply, since RunProfile returns early when the file
        // cannot be read or parsed; for Save it is empty and must not be dereferenced.
        const auto differences = Differences(*current, *profile);
        for (const std::string& d : differences)
            io.out << d << "\n";
        return differences.empty() ? kExitOk : kExitFailed;
    }
    case ProfileAction::Apply:
        // Equal settings end the command here, so --verify adds no second read in that case.
        if (*current == *profile) {
            io.out << "the module already holds the profile; nothing written\n";
            return kExitOk;
        }
        return WriteAndVerify(s, *profile, options, io);
    }
    // Reached only by a value outside the three actions, as every case returns.
    return kExitOk;
}
} // namespace

int RunProfile(ProfileAction action, const std::string& file, const SettingsOptions& options,
               std::span<const PortSpec> ports, Io io)
{
    std::optional<ModuleSettings> profile;
    // Opened only for Save; for Diff and Apply, file names the input.
    OutputFile saved(file, io.out);
    if (action == ProfileAction::Save) {
        // Before the module is asked: a profile that cannot be written is known at once.
        if (!saved.Open()) {
            io.err << "quorvane-cli: " << saved.Error() << "\n";
            return kExitUsage;
        }
    } else {
        const Parsed<std::string> text = ReadProfileFile(file);
        // Looked up by index because value and message are both std::string here, and a lookup by
        // type would not compile. The ModuleSettings result below can be asked by type.
        if (const auto* message = std::get_if<1>(&text)) {
            io.err << "quorvane-cli: cannot read the profile " << file << ": " << *message << "\n";
            return kExitUsage;
        }
        const Parsed<ModuleSettings> parsed = ParseProfile(std::get<0>(text));
        if (const auto* message = std::get_if<std::string>(&parsed)) {
            io.err << "quorvane-cli: the profile " << file << " is malformed: " << *message << "\n";
            return kExitUsage;
        }
        profile = std::get<ModuleSettings>(parsed);
    }
    // Capturing by reference works because the locals live until OnPorts returns the exit code.
    // The sessions share profile read-only, and saved is written by Save alone, which has one
    // port.
    return OnPorts(options, ports, io, [&](const SettingsOptions& portOptions, Io portIo) {
        return ProfileOne(action, saved, profile, portOptions, portIo);
    });
}

namespace {
constexpr const char* kVerifyHelp = "read the settings back and compare (exit 1 when they differ)";

// The options every setting command has: the port's, and how long the module may take to answer.
struct SettingsTexts
{
    PortOptionTexts port;
    // Kept as text so that Settings does the range check; the default takes the same path and is
    // shown in the help.
    std::string timeoutMs = "2000";
    std::vector<PortSpec> ports = {}; // checked, once the command is named
};

void AddSettingsPortOptions(CLI::App* cmd, SettingsTexts& t, bool several)
{
    AddPortOptions(cmd, t.port, several);
    cmd->add_option("--timeout-ms", t.timeoutMs, "how long to wait for the module's answer")
        ->type_name("MS")
        ->capture_default_str();
}

// Call it from a subcommand's callback, once the option texts are filled in. Besides returning the
// options it stores the checked list in t.ports, of which s.port is the first. singleCommand names
// a command limited to one port, and is null where several are allowed.
SettingsOptions Settings(Checker& check, SettingsTexts& t, const char* singleCommand)
{
    SettingsOptions s;
    t.ports = Ports(check, t.port, singleCommand);
    s.port = FirstPort(t.ports);
    // A refused text yields no value and leaves the default timeout in place; the upper limit is
    // one hour.
    if (auto ms = check.Take(ParseInRange("--timeout-ms", t.timeoutMs, 1, 3600000)))
        s.timeout = std::chrono::milliseconds(*ms);
    return s;
}
} // namespace

void AddReadCommand(CLI::App& app, CommandChoice& choice)
{
    struct Texts : SettingsTexts
    {
        bool json = false;
    };
    // Shared because the parser writes into these members after this function has returned, and
    // the closures read them later still.
    auto t = std::make_shared<Texts>();
    auto* read = app.add_subcommand("read", "ask the module for its settings (\"$?\") and print the EEPROM report");
    AddSettingsPortOptions(read, *t, true);
    read->add_flag("--json", t->json, "JSON instead of the report text");
    read->callback([t, &choice] {
        SettingsOptions s = Settings(choice.check, *t, nullptr);
        s.json = t->json;
        // t is captured for its ports, which RunRead views through a span while the command runs.
        choice.run = [t, s, io = choice.io] { return RunRead(s, t->ports, io); };
    });
}

void AddWriteCommand(CLI::App& app, CommandChoice& choice)
{
    struct Texts : SettingsTexts
    {
        std::string id, da, rp, channel, uartBaud, uartParity;
        bool verify = false;
    };
    auto t = std::make_shared<Texts>();
    auto* write = app.add_subcommand("write", "change the given settings and write all five setting lines");
    AddSettingsPortOptions(write, *t, false);
    auto* idOpt = write->add_option("--id", t->id, "module ID, 0..255")->type_name("N");
    auto* daOpt = write->add_option("--da", t->da, "destination address, 0..255")->type_name("N");
    auto* rpOpt = write->add_option("--rp", t->rp, "repeater flags, 0..255 (0x.. for hexadecimal)")->type_name("N");
    auto* chOpt =
        write->add_option("--channel", t->channel, "RF channel, 0..19 (0..9: 219.000..219.225 MHz)")->type_name("N");
    auto* baudOpt = write->add_option("--uart-baud", t->uartBaud, "module UART speed: 1200..38400")->type_name("BAUD");
    auto* parityOpt =
        write->add_option("--uart-parity", t->uartParity, "module UART parity: N, O or E")->type_name("N|O|E");
    write->add_flag("--verify", t->verify, kVerifyHelp);
    write->callback([t, idOpt, daOpt, rpOpt, chOpt, baudOpt, parityOpt, &choice] {
        Checker& check = choice.check;
        SettingsOptions s = Settings(check, *t, "write");
        s.verify = t->verify;
        SettingChanges c;
        c.id = check.Range(idOpt, "--id", t->id, 0, 255);
        c.da = check.Range(daOpt, "--da", t->da, 0, 255);
        c.rp = check.Range(rpOpt, "--rp", t->rp, 0, 255);
        c.channel = check.Range(chOpt, "--channel", t->channel, 0, 19);
        // Without the count test, an absent option's empty text would be parsed as a speed; an
        // unset rate means keep the module's.
        if (baudOpt->count())
            c.rate = check.Take(ParseModuleBaud(t->uartBaud));
        if (parityOpt->count())
            c.parity = check.Take(ParseParityLetter("--uart-parity", t->uartParity));
        // t is not needed here, unlike in read and profile: the one port is already in s.
        choice.run = [s, c, io = choice.io] { return RunWrite(s, c, io); };
    });
}

// profile save|apply|diff FILE
void AddProfileCommand(CLI::App& app, CommandChoice& choice)
{
    auto* profile = app.add_subcommand("profile", "keep the six settings in a JSON file, apply it, compare with it");
    // Exactly one action must follow, so a bare "profile" is refused by the parser.
    profile->require_subcommand(1, 1);
    struct Action
    {
        ProfileAction action;
        const char* name;
        const char* help;
    };
    static constexpr std::array<Action, 3> kActions{{
        {ProfileAction::Save, "save", "read the module and write its settings to FILE"},
        {ProfileAction::Apply, "apply", "write FILE's settings to the module when something differs"},
        {ProfileAction::Diff, "diff", "print what differs, module -> FILE (exit 1 when something does)"},
    }};
    struct Texts : SettingsTexts
    {
        std::string file;
        bool verify = false;
    };
    for (const Action& a : kActions) {
        // Made anew for each action, so that each subcommand has option texts of its own.
        auto t = std::make_shared<Texts>();
        auto* sub = profile->add_subcommand(a.name, a.help);
        sub->add_option("FILE", t->file, "the profile (JSON)")->required();
        // The one-port rule of save is stated twice, here and in the name passed to Settings
        // below; the two must agree.
        AddSettingsPortOptions(sub, *t, a.action != ProfileAction::Save);
        if (a.action == ProfileAction::Apply)
            sub->add_flag("--verify", t->verify, kVerifyHelp);
        sub->callback([t, &choice, action = a.action] {
            SettingsOptions s = Settings(choice.check, *t, action == ProfileAction::Save ? "profile save" : nullptr);
            // Stays false for save and diff, which do not register the flag.
            s.verify = t->verify;
            choice.run = [t, s, action, io = choice.io] { return RunProfile(action, t->file, s, t->ports, io); };
        });
    }
}

} // namespace cli
