/*
 * Turns the text form of a network port into scheme, host and port number, and back again.
 * ParseNetworkAddress strips the scheme, splits host from port and then checks each, leaving the
 * first problem found in error. LookupFlags later decides from the host alone how it is resolved.
 */
#include "port/NetworkAddress.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <charconv>

namespace port {

namespace {
constexpr std::string_view kRfc2217 = "rfc2217://";
constexpr std::string_view kTcp = "tcp://";
} // namespace

std::string NetworkAddress::Text() const
{
    // Only an IPv6 address has a colon in the host, so it alone gets its brackets back.
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(kind == Kind::Rfc2217 ? kRfc2217 : kTcp) + (v6 ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

bool LooksLikeNetworkAddress(std::string_view text)
{
    return text.starts_with(kRfc2217) || text.starts_with(kTcp);
}

std::optional<NetworkAddress> ParseNetworkAddress(std::string_view text, std::string& error)
{
    NetworkAddress address;
    std::string_view rest;
    if (text.starts_with(kRfc2217)) {
        rest = text.substr(kRfc2217.size());
    } else if (text.starts_with(kTcp)) {
        address.kind = NetworkAddress::Kind::RawTcp;
        rest = text.substr(kTcp.size());
    } else {
        error = std::string(text) + ": not a network port (rfc2217://HOST:PORT or tcp://HOST:PORT)";
        return std::nullopt;
    }
    const auto fail = [&](const char* why) {
        error = std::string(text) + ": " + why;
        return std::nullopt;
    };
    std::string_view host;
    std::string_view portText;
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos)
            return fail("the IPv6 address has no closing ]");
        host = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        if (!rest.starts_with(':'))
            return fail("a port number 1-65535 is missing after the host");
        portText = rest.substr(1);
    } else {
        // Splitting at the last colon turns an unbracketed ::1:2217 into host ::1 and port 2217;
        // the colon left in the host then gives it away.
        const auto colon = rest.rfind(':');
        if (colon == std::string_view::npos)
            return fail("a port number 1-65535 is missing after the host");
        host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
        if (host.find(':') != std::string_view::npos)
            return fail("an IPv6 address goes in brackets: [::1]:PORT");
    }
    if (host.empty())
        return fail("the host is missing");
    // The cast keeps bytes above 0x7F from comparing as negative, which would refuse them as
    // control characters.
    for (char c : host)
        if (c == '/' || c == '@' || c == '?' || c == '#' || static_cast<unsigned char>(c) <= ' ')
            return fail("the host has a character that no host name has");
    unsigned value = 0;
    // from_chars takes no sign or leading space and reports overflow; comparing end refuses
    // trailing characters, as in 22x.
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    if (portText.empty() || ec != std::errc{} || end != portText.data() + portText.size() || value < 1 || value > 65535)
        return fail("the port number is not 1-65535");
    address.host = std::string(host);
    address.port = static_cast<std::uint16_t>(value);
    return address;
}

int LookupFlags(const std::string& host)
{
    in6_addr v6{};
    in_addr v4{};
    // AI_NUMERICHOST keeps a written-out address from being looked up as a name.
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1 || inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return AI_NUMERICSERV | AI_NUMERICHOST;
    return AI_NUMERICSERV | AI_ADDRCONFIG;
}

} // namespace port
