/*
 * Turns the texts of command-line options into checked values, and tells whether two network port
 * texts lead to one server. ParseNumber does the strict reading that the range, port and baud
 * parsers build on; tables from the protocol code then narrow a number to the accepted settings. A
 * refusal travels back as the string side of Parsed, with the option's name and the refused text
 * in it, and the caller decides where to print it. ParsePort stops at its first bad setting, so
 * one call yields one message at most. SameNetworkPort goes from cheap comparisons to host
 * lookups, which can block.
 */
#include "cli/Arguments.h"

#include "port/HostLookup.h"
#include "port/NetworkAddress.h"
#include "port/PortNames.h"
#include "protocol/PortTables.h"
#include "protocol/SettingReply.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <netinet/in.h>

namespace cli {

std::optional<long> ParseNumber(std::string_view text)
{
    int base = 10;
    // A bare "0x" stays in base 10, where reading stops at the x and the text is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    // The sign is tested after the prefix is gone, so "0x-5" is refused too, though from_chars
    // itself would read the minus. The last test refuses trailing characters ("12a"), and ec a
    // value too large for long.
    if (text.empty() || text[0] == '-' || text[0] == '+' || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

Parsed<int> ParseInRange(std::string_view option, std::string_view text, long low, long high)
{
    const auto value = ParseNumber(text);
    if (!value || *value < low || *value > high)
        return std::string(option) + " must be a number from " + std::to_string(low) + " to " + std::to_string(high) +
               ", not \"" + std::string(text) + "\"";
    // The cast keeps the value only while low and high fit an int, so a caller must not pass wider
    // bounds.
    return static_cast<int>(*value);
}

namespace {
// Gives the position in the table, not the value. ParsePort uses it only as a membership test,
// while ParseModuleBaud hands it on.
template <typename Table> std::optional<int> IndexOf(const Table& table, long value)
{
    const auto it = std::find(table.begin(), table.end(), value);
    return it == table.end() ? std::nullopt : std::optional<int>(static_cast<int>(it - table.begin()));
}

std::string ListOf(const std::array<int, 6>& table)
{
    std::string list;
    for (int v : table)
        list += (list.empty() ? "" : ", ") + std::to_string(v);
    return list;
}
} // namespace

Parsed<PortSpec> ParsePort(const PortArguments& args)
{
    PortSpec spec;
    const std::string_view port = args.port;
    if (const auto com = port::ComPortNumber(port)) {
        spec.comNumber = *com;
    } else if (!port.empty() && port[0] == '/') {
        spec.devicePath = args.port;
    } else if (port::LooksLikeNetworkAddress(port)) {
        std::string error;
        if (!port::ParseNetworkAddress(port, error))
            return "--port " + error;
        // The whole text is kept, scheme included, so that Ports can recognise a network port from
        // the path again.
        spec.devicePath = args.port;
    } else {
        return "--port must be COM1..COM6 or a device path such as /dev/ttyUSB0 or a network port "
               "(rfc2217://HOST:PORT, tcp://HOST:PORT), not \"" +
               args.port + "\"";
    }
    const auto baud = ParseNumber(args.baud);
    if (!baud || !IndexOf(protocol::g_anBaudRates, *baud))
        return "--baud must be one of " + ListOf(protocol::g_anBaudRates) + ", not \"" + args.baud + "\"";
    spec.baud = static_cast<int>(*baud);
    const auto bits = ParseNumber(args.dataBits);
    if (!bits || !IndexOf(protocol::g_anDataBits, *bits))
        return "--data-bits must be 8, 7 or 6, not \"" + args.dataBits + "\"";
    spec.dataBits = static_cast<int>(*bits);
    const Parsed<int> parity = ParseParityLetter("--parity", args.parity);
    if (auto* message = std::get_if<std::string>(&parity))
        return *message;
    // The index counts along "NOE" in ParseParityLetter, so this table must keep the same order.
    spec.parity = protocol::g_anParities[static_cast<size_t>(std::get<int>(parity))];
    // Compared as text, unlike the numbers above: "0x8" passes as data bits, but "0x1" or "01" is
    // refused here.
    if (args.stopBits != "1" && args.stopBits != "2")
        return "--stop-bits must be 1 or 2, not \"" + args.stopBits + "\"";
    spec.stopBits = protocol::g_anStopBits[args.stopBits == "1" ? 0 : 1];
    return spec;
}

namespace {
// An address literal's 16 bytes (IPv4 as IPv4-mapped IPv6), or nothing for a name.
std::optional<std::array<std::uint8_t, 16>> AddressOf(const std::string& host)
{
    std::array<std::uint8_t, 16> bytes{};
    in_addr v4{};
    // inet_aton, as the resolver, takes the short forms too (127.1).
    if (inet_aton(host.c_str(), &v4) != 0) {
        bytes[10] = bytes[11] = 0xFF;
        std::memcpy(&bytes[12], &v4, 4);
        return bytes;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        std::memcpy(bytes.data(), &v6, 16);
        return bytes;
    }
    return std::nullopt;
}

std::string Lowered(std::string text)
{
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char above 0x7F may be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    while (!text.empty() && text.back() == '.') // the root's dot: "host." is "host"
        text.pop_back();
    return text;
}
} // namespace

bool SameNetworkPort(std::string_view a, std::string_view b)
{
    std::string ignored;
    const auto first = port::ParseNetworkAddress(a, ignored);
    const auto second = port::ParseNetworkAddress(b, ignored);
    // A text that does not parse matches nothing, and differing port numbers settle the answer
    // without a lookup.
    if (!first || !second || first->port != second->port)
        return false;
    const auto one = AddressOf(first->host), other = AddressOf(second->host);
    // Two literals are decided here for good; a literal against a name goes on to the lookup.
    if (one && other)
        return one == other;
    // Equal names match before any lookup, so a host that cannot be resolved still equals itself.
    if (Lowered(first->host) == Lowered(second->host))
        return true;
    // A name on one side at least: the same server when the two share an address.
    const auto these = port::AddressesOfHost(first->host, kSameHostLookupMs);
    const auto those = port::AddressesOfHost(second->host, kSameHostLookupMs);
    // One shared address is enough, and an empty list on either side gives false.
    return std::any_of(these.begin(), these.end(), [&](const auto& address) {
        return std::find(those.begin(), those.end(), address) != those.end();
    });
}

Parsed<int> ParseModuleBaud(std::string_view text)
{
    const auto baud = ParseNumber(text);
    const auto index = baud ? IndexOf(protocol::kModuleBaud, *baud) : std::nullopt;
    if (!index)
        return "--uart-baud must be one of " + ListOf(protocol::kModuleBaud) + ", not \"" + std::string(text) + "\"";
    return *index;
}

Parsed<int> ParseParityLetter(std::string_view option, std::string_view text)
{
    static constexpr std::string_view kLetters = "NOE";
    if (text.size() == 1) {
        // Clearing bit 0x20 turns 'n' (0x6E) into 'N' (0x4E). The result is the position in
        // kLetters, so 'e' gives 2.
        const auto at = kLetters.find(static_cast<char>(text[0] & ~0x20)); // n, o, e as well
        if (at != std::string_view::npos)
            return static_cast<int>(at);
    }
    return std::string(option) + " must be N, O or E, not \"" + std::string(text) + "\"";
}

} // namespace cli
