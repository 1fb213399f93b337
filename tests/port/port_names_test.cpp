// The one rule for a COMn name: COM1..COM6 (also as Win32 writes a port, \\.\COMn), each
// standing for $QUORVANE_COM<n> when set, else /dev/ttyS<n-1>.
#include "port/PortNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

// Checks which spellings count as a port name, then how a port number becomes a device path, where
// the process environment decides the answer.
TEST(PortNames, OnlyComOneToSixAreNames)
{
    struct Case
    {
        const char* name;
        std::optional<int> number;
    };
    const Case cases[] = {
        {"COM1", 1},
        {"COM6", 6},
        {"\\\\.\\COM3", 3},
        {"COM0", std::nullopt},
        {"COM7", std::nullopt}, // beyond the Port Setting's six
        {"COM999", std::nullopt},
        {"COM01", std::nullopt},
        {"com1", std::nullopt},
        {"COM", std::nullopt},
        {"COMX", std::nullopt},
        {"LPT1", std::nullopt},
        {"", std::nullopt},
        {"\\\\.\\", std::nullopt},
        {" COM1", std::nullopt},
        {"COM1 ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional equals only another empty one, so returning 0 for "COM0" would fail
        // here.
        EXPECT_EQ(port::ComPortNumber(c.name), c.number);
    }
}

TEST(PortNames, ADeviceOfItsOwnOrTheSerialDevice)
{
    // A value inherited from the shell would override the fallback, which counts from zero: port 2
    // gives ttyS1.
    unsetenv("QUORVANE_COM2");
    EXPECT_EQ(port::DevicePathOfPort(2), "/dev/ttyS1");
    setenv("QUORVANE_COM2", "", 1);
    EXPECT_EQ(port::DevicePathOfPort(2), "/dev/ttyS1") << "an empty variable names nothing";
    setenv("QUORVANE_COM2", "/dev/pts/9", 1);
    EXPECT_EQ(port::DevicePathOfPort(2), "/dev/pts/9");
    // Asked while port 2's variable is still set, so a lookup that mixed the two would return
    // /dev/pts/9.
    EXPECT_EQ(port::DevicePathOfPort(3), "/dev/ttyS2") << "each port has its own variable";
    setenv("QUORVANE_COM2", "rfc2217://127.0.0.1:1", 1);
    EXPECT_EQ(port::DevicePathOfPort(2), "rfc2217://127.0.0.1:1") << "or a network port";
    // The environment outlives the test, so later ones in this process would see the value.
    unsetenv("QUORVANE_COM2");
}
