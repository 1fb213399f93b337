// ports: COM1..COM6 with the device each names, whether it exists and whether this user
// may open it, and every device under /dev/serial/by-id. Nothing is opened: opening a
// serial device raises DTR and RTS, which resets some boards.
#pragma once

#include "cli/CommandOptions.h"
#include "cli/Io.h"

namespace cli {
int RunPorts(bool json, Io io);
// The command with its option (--json).
void AddPortsCommand(CLI::App& app, CommandChoice& choice);
} // namespace cli
