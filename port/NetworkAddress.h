// Where a network serial port is: the forms an operator writes wherever a device path is
// taken (QUORVANE_COMn, --port).
//
//   rfc2217://HOST:PORT   Telnet with the COM-PORT-OPTION: the line settings travel
//   tcp://HOST:PORT       raw bytes: the server's own line settings apply
//
// HOST is a name, an IPv4 address or an IPv6 address in brackets ([::1]); PORT is 1-65535.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace port {

struct NetworkAddress
{
    enum class Kind { Rfc2217, RawTcp };
    Kind kind = Kind::Rfc2217;
    std::string host; // without brackets
    std::uint16_t port = 0;

    // "rfc2217://host:port" again, for messages and lists.
    std::string Text() const;
};

// True when text names a network port at all (starts with one of the schemes), so that a
// malformed one gets ParseNetworkAddress's message rather than being taken as a file path.
bool LooksLikeNetworkAddress(std::string_view text);

// The address, or nothing with the reason in error ("rfc2217://host: a port number
// 1-65535 is missing", ...).
std::optional<NetworkAddress> ParseNetworkAddress(std::string_view text, std::string& error);

// The getaddrinfo flags for a host. An address written out (IPv4, or IPv6 without its
// brackets) is taken as it stands, without AI_ADDRCONFIG: that flag refuses ::1 on a host
// whose only IPv6 address is the loopback's (an SSH tunnel bound to ::1). A name is looked
// up for the address families the host has addresses of, as AI_ADDRCONFIG does.
int LookupFlags(const std::string& host);

} // namespace port
