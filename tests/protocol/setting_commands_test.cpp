// The setting command lines and the repeater-flags byte.
#include "protocol/SettingCommands.h"

#include <gtest/gtest.h>

#include <string>

using namespace protocol;

namespace {
std::string Text(const CommandLine& line)
{
    return {line.View().begin(), line.View().end()};
}

TEST(ProtocolSettingCommands, Lines)
{
    struct Case
    {
        CommandLine line;
        std::string bytes;
    };
    const Case cases[] = {
        {ReadRequestLine(), "$?\r"},
        // The five lines of "Write" with the defaults.
        {IdLine(255), "$ID255\r"},
        {DaLine(255), "$DA255\r"},
        {RpLine(0), "$RP000\r"},
        {ChannelLine(15), "$CH15\r"},
        {SpeedLine(3, 0), "$SP4N\r"},
        {IdLine(7), "$ID007\r"},
        {RpLine(129), "$RP129\r"},
        {ChannelLine(0), "$CH00\r"},
        {ChannelLine(19), "$CH19\r"},
        // No channel index: the arithmetic gives "0/", which is why the dialog never lets
        // m_nChannel become -1.
        {ChannelLine(-1), "$CH0/\r"},
        {SpeedLine(0, 1), "$SP1O\r"},
        {SpeedLine(5, 2), "$SP6E\r"},
        {SpeedLine(2, 7), "$SP3E\r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.line), c.bytes);
}

TEST(ProtocolSettingCommands, RpFlagsFromCheckBoxes)
{
    struct Case
    {
        std::array<int, 8> bits;
        int flags;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0x00}, {{1, 0, 0, 0, 0, 0, 0, 1}, 0x81}, {{0, 1, 0, 0, 0, 0, 0, 0}, 0x40},
        {{1, 1, 1, 1, 1, 1, 1, 1}, 0xFF}, {{0, 0, 0, 0, 0, 0, 1, 0}, 0x02},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RpFlagsFromBits(c.bits), c.flags);
}
} // namespace
