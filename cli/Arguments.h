// The values of quorvane-cli's options, checked before anything goes to a module: each
// parser returns the value or a message that names the option and what it accepts.
#pragma once

#include "cli/Session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// A decimal number, or hexadecimal after "0x"; no sign, no blanks. A leading zero is
// decimal ("010" is ten), unlike strtol's base 0.
std::optional<long> ParseNumber(std::string_view text);
// A number in [low, high]; the message names the option.
Parsed<int> ParseInRange(std::string_view option, std::string_view text, long low, long high);

// The serial line as the Port Setting dialog offers it (session/PortSpec.h).
struct PortArguments
{
    std::string port;
    std::string baud = "9600";
    std::string dataBits = "8";
    std::string parity = "N";
    std::string stopBits = "1";
};
Parsed<PortSpec> ParsePort(const PortArguments& args);

// Whether two network port texts (rfc2217:// or tcp://) reach one server port: the same
// port number and the same address, each address literal compared as the address it
// stands for (127.0.0.1, [127.0.0.1] and [::ffff:127.0.0.1] are one; ":043002" is 43002),
// a name by the addresses it is looked up to (within kSameHostLookupMs each, so that a
// missing name server cannot hold the start; a name not found in time counts as another
// server). The scheme does not matter: one server port serves one device.
inline constexpr int kSameHostLookupMs = 2000;
bool SameNetworkPort(std::string_view a, std::string_view b);

// The module's UART: a speed of the data-rate buttons (to its index 0..5) and a parity
// letter N, O or E (to its index 0..2).
Parsed<int> ParseModuleBaud(std::string_view text);
Parsed<int> ParseParityLetter(std::string_view option, std::string_view text);

} // namespace cli
