// The network port forms taken wherever a device path is.
#include "port/NetworkAddress.h"

#include <gtest/gtest.h>

#include <netdb.h>

namespace {
using port::NetworkAddress;

// The table takes both schemes with a name, an IPv4 and a bracketed IPv6 host, and the two ends of
// the port range, 1 and 65535.
TEST(PortNetworkAddress, FormsThatAreTaken)
{
    const struct
    {
        const char* text;
        NetworkAddress::Kind kind;
        const char* host;
        std::uint16_t port;
    } cases[] = {
        {"rfc2217://bench-pi:3001", NetworkAddress::Kind::Rfc2217, "bench-pi", 3001},
        {"tcp://192.168.10.7:4001", NetworkAddress::Kind::RawTcp, "192.168.10.7", 4001},
        {"rfc2217://[::1]:65535", NetworkAddress::Kind::Rfc2217, "::1", 65535},
        {"tcp://localhost:1", NetworkAddress::Kind::RawTcp, "localhost", 1},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto address = port::ParseNetworkAddress(c.text, error);
        // Stops the test here on a refusal, since the lines below dereference address; the
        // parser's reason goes into the failure message.
        ASSERT_TRUE(address) << c.text << ": " << error;
        EXPECT_EQ(address->kind, c.kind) << c.text;
        // The brackets belong to the written form only: "[::1]" gives the host "::1", and Text()
        // below has to put them back.
        EXPECT_EQ(address->host, c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
        EXPECT_EQ(address->Text(), c.text); // said back as written
        EXPECT_TRUE(port::LooksLikeNetworkAddress(c.text));
    }
}

TEST(PortNetworkAddress, MalformedFormsSayWhy)
{
    const struct
    {
        const char* text;
        // Only the part after the "text: " prefix, which the loop adds.
        const char* reason;
    } cases[] = {
        {"rfc2217://bench-pi", "a port number 1-65535 is missing after the host"},
        {"rfc2217://bench-pi:", "the port number is not 1-65535"},
        {"tcp://host:0", "the port number is not 1-65535"},
        {"tcp://host:65536", "the port number is not 1-65535"},
        {"tcp://host:12ab", "the port number is not 1-65535"},
        {"tcp://:4000", "the host is missing"},
        {"tcp://[::1:4000", "the IPv6 address has no closing ]"},
        {"tcp://[::1]4000", "a port number 1-65535 is missing after the host"},
        {"tcp://::1:4000", "an IPv6 address goes in brackets: [::1]:PORT"},
        {"tcp://user@host:4000", "the host has a character that no host name has"},
        {"tcp://host/x:4000", "the host has a character that no host name has"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(port::ParseNetworkAddress(c.text, error)) << c.text;
        EXPECT_EQ(error, std::string(c.text) + ": " + c.reason);
    }
    // Near misses count as device paths: one slash after the colon is not enough, and an
    // upper-case scheme is not recognised.
    for (const char* path : {"/dev/ttyUSB0", "COM1", "rfc2217:/x:1", "TCP://host:1"})
        EXPECT_FALSE(port::LooksLikeNetworkAddress(path)) << path;
}

// An address written out is taken as it stands: AI_ADDRCONFIG would refuse ::1 on a host
// whose only IPv6 address is the loopback's. Names still get it.
TEST(PortNetworkAddress, AddressesAreLookedUpAsWrittenAndNamesForTheHostsFamilies)
{
    for (const char* host : {"::1", "fd00::7", "127.0.0.1", "::ffff:10.0.0.1"}) {
        // Masks out one flag at a time, so LookupFlags may set others without failing here.
        EXPECT_TRUE(port::LookupFlags(host) & AI_NUMERICHOST) << host;
        EXPECT_FALSE(port::LookupFlags(host) & AI_ADDRCONFIG) << host;
    }
    // "1.2.3.4.example" starts like an IPv4 address but is a name, so the whole text has to
    // decide, not its first characters.
    for (const char* host : {"localhost", "bench-pi", "1.2.3.4.example"}) {
        EXPECT_FALSE(port::LookupFlags(host) & AI_NUMERICHOST) << host;
        EXPECT_TRUE(port::LookupFlags(host) & AI_ADDRCONFIG) << host;
    }
}
} // namespace
