// A module's six settings kept in a profile file (profile save|apply|diff).
//
// Profile file (JSON, all six keys, no others):
//   {"id": 10, "da": 10, "rp": 0, "channel": 0, "uart_baud": 9600, "uart_parity": "N"}
#pragma once

#include "cli/Session.h"
#include "session/ModuleSettings.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace cli {

nlohmann::ordered_json ProfileJson(const ModuleSettings& settings);
// A profile is a small regular file: larger ones are no profile.
inline constexpr std::size_t kMaxProfileBytes = 64 * 1024;
// The text of a profile file, or a message saying why it cannot be one. Only a regular file
// (or a link to one) of at most kMaxProfileBytes is read: a FIFO or a device is refused
// without blocking and without reading it.
Parsed<std::string> ReadProfileFile(const std::string& path);
// The settings of a profile file's text, or a message saying what is wrong with it: one JSON
// object, each key once, nothing after it.
Parsed<ModuleSettings> ParseProfile(const std::string& text);

} // namespace cli
