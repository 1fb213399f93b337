// read, write and profile: a module's six settings, asked for and written as the dialog's
// Read and Write do, over a port opened at the given line settings (a module's setting
// port runs at 9600 8-N-1, the defaults).
#pragma once

#include "cli/Arguments.h"
#include "cli/CommandOptions.h"
#include "cli/Io.h"
#include "session/ModuleSettings.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace cli {

struct SettingsOptions
{
    PortSpec port; // the session's
    // One of several ports (read, profile diff|apply): JSON on one line, with "port".
    bool severalPorts = false;
    std::chrono::milliseconds timeout{2000};
    bool json = false;
    bool verify = false;
};

// The fields that write changes; the others keep what the module holds.
struct SettingChanges
{
    std::optional<int> id, da, rp, channel, rate, parity;
    ModuleSettings AppliedTo(ModuleSettings settings) const;
};

// read and profile diff|apply run one session per port, all at once (cli/ManyPorts.h); the
// options' port is then each session's own.
int RunRead(const SettingsOptions& options, std::span<const PortSpec> ports, Io io);
int RunWrite(const SettingsOptions& options, const SettingChanges& changes, Io io);

enum class ProfileAction { Save, Apply, Diff };
// Save takes one port.
int RunProfile(ProfileAction action, const std::string& file, const SettingsOptions& options,
               std::span<const PortSpec> ports, Io io);

// The commands with their options (and --timeout-ms, the wait for the module's answer): read,
// write, and profile with save, apply and diff. Once the arguments name one, its callback
// checks the options and binds the command to them in `choice`.
void AddReadCommand(CLI::App& app, CommandChoice& choice);
void AddWriteCommand(CLI::App& app, CommandChoice& choice);
void AddProfileCommand(CLI::App& app, CommandChoice& choice);

} // namespace cli
