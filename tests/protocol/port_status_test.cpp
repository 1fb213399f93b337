// The port status line and the setting-port configuration.
#include "protocol/PortStatus.h"

#include <gtest/gtest.h>

using namespace protocol;

namespace {
// The call gives data bits before parity, the text after it: 1, 2, 1 prints as E:7:2.
TEST(ProtocolPortStatus, StatusText)
{
    EXPECT_EQ(PortStatusText(1, 9600, 0, 0, 0), "Port:COM1  Baud Rate:9600bps  N:8:1");
    EXPECT_EQ(PortStatusText(3, 38400, 1, 2, 1), "Port:COM3  Baud Rate:38400bps  E:7:2");
    EXPECT_EQ(PortStatusText(6, 1200, 2, 1, 1), "Port:COM6  Baud Rate:1200bps  O:6:2");
}

TEST(ProtocolPortStatus, OnlyNineSixHundredEightNOneIsTheSettingPort)
{
    // Each refused call below differs from this one in a single argument; the 3 is a rate index,
    // not a baud rate.
    EXPECT_TRUE(IsSettingPortConfig(3, 0, 0, 0));
    EXPECT_FALSE(IsSettingPortConfig(3, 0, 0, 1));
    EXPECT_FALSE(IsSettingPortConfig(2, 0, 0, 0));
    EXPECT_FALSE(IsSettingPortConfig(3, 1, 0, 0));
    EXPECT_FALSE(IsSettingPortConfig(3, 0, 2, 0));
}
} // namespace
