#include "cli/SettingsCommands.h"

#include "cli/ManyPorts.h"
#include "cli/OutputFile.h"
#include "cli/Profile.h"
#include "session/ExitCode.h"
#include "session/JsonText.h"
#include "session/PortSession.h"

#include <variant>

namespace cli {

namespace {
// An open port with the reply collector listening on it.
struct SettingSession
{
    explicit SettingSession(const SettingsOptions& options) : session(options.port)
    {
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
    if (const int code = s.session.Open(io.err))
        return code;
    if (const auto settings = ReadSettings(s.session, s.replies, options.timeout))
        return *settings;
    return NoAnswer(s.session, options, io);
}

// Writes the settings, prints the lines, and with --verify reads them back.
int WriteAndVerify(SettingSession& s, const ModuleSettings& wanted, const SettingsOptions& options, Io io)
{
    if (StopRequested()) {
        io.err << "quorvane-cli: stopped before the write; nothing was written\n";
        return kExitStopped;
    }
    const int written = WriteSettings(s.session, wanted, [&](const std::string& line) { io.out << line << "\n"; });
    io.out << std::flush;
    if (written != kSettingLines) {
        io.err << "quorvane-cli: " << PartialWriteText(options.port.Name(), written) << "\n";
        return kExitNoPort;
    }
    if (!options.verify)
        return kExitOk;
    if (StopRequested()) {
        io.err << "quorvane-cli: stopped after the write, before the verify\n";
        return kExitStopped;
    }
    const auto stored = ReadSettings(s.session, s.replies, options.timeout);
    if (!stored)
        return NoAnswer(s.session, options, io);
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
    const auto waits = 2 * (write + options.timeout) + kSettingLines * (write + std::chrono::milliseconds(100));
    return RunCommandOnPorts(options, ports, PortOutput{!options.json, options.json}, io, waits, run);
}
} // namespace

int RunRead(const SettingsOptions& options, std::span<const PortSpec> ports, Io io)
{
    return OnPorts(options, ports, io, ReadOne);
}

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
        if (!saved.Write(text) || !saved.Commit()) {
            io.err << "quorvane-cli: " << saved.Error() << "\n";
            return kExitNoOutput;
        }
        if (!saved.IsStandardOutput())
            io.out << text;
        return kExitOk;
    }
    case ProfileAction::Diff: {
        const auto differences = Differences(*current, *profile);
        for (const std::string& d : differences)
            io.out << d << "\n";
        return differences.empty() ? kExitOk : kExitFailed;
    }
    case ProfileAction::Apply:
        if (*current == *profile) {
            io.out << "the module already holds the profile; nothing written\n";
            return kExitOk;
        }
        return WriteAndVerify(s, *profile, options, io);
    }
    return kExitOk;
}
} // namespace

int RunProfile(ProfileAction action, const std::string& file, const SettingsOptions& options,
               std::span<const PortSpec> ports, Io io)
{
    std::optional<ModuleSettings> profile;
    OutputFile saved(file, io.out);
    if (action == ProfileAction::Save) {
        // Before the module is asked: a profile that cannot be written is known at once.
        if (!saved.Open()) {
            io.err << "quorvane-cli: " << saved.Error() << "\n";
            return kExitUsage;
        }
    } else {
        const Parsed<std::string> text = ReadProfileFile(file);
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
    return OnPorts(options, ports, io, [&](const SettingsOptions& portOptions, Io portIo) {
        return ProfileOne(action, saved, profile, portOptions, portIo);
    });
}

} // namespace cli
