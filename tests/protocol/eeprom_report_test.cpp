// The "EEPROM Data" report text, byte for byte, and its role words.
#include "protocol/EepromReport.h"

#include "platform/core/Codepage.h"

#include <gtest/gtest.h>

using namespace protocol;

namespace {
TEST(ProtocolEepromReport, TextByteForByte)
{
    // Addresses are padded to three digits, lines end in \n\r in that order, and the text closes
    // with 18 blanks and no line end. Channel 9 gives the 219.225MHz.
    const std::string expected = "    !!! EEPROM Data !!!    \n\r\n\r"
                                 " ID: 008-Master\n\r"
                                 "DA: 008\n\r"
                                 "RP: 129\n\r"
                                 "UART:9600 8-N-1\n\r"
                                 "RF Frequency:219.225MHz"
                                 "                  ";
    EXPECT_EQ(EepromReportText(8, 8, 129, 9600, 'N', 9), expected);
}

TEST(ProtocolEepromReport, RepeaterInCodePage949)
{
    const std::string text = EepromReportText(3, 3, 0, 38400, 'E', 15);
    // 중계기 in CP949.
    EXPECT_NE(text.find(" ID: 003-\xC1\xDF\xB0\xE8\xB1\xE2\n\r"), std::string::npos);
    EXPECT_NE(text.find("UART:38400 8-E-1\n\rRF Frequency:219.000MHz" + std::string(18, ' ')), std::string::npos);
    // The find() above would pass with anything behind its match; this pins the end of the text,
    // the z of MHz and 18 blanks.
    EXPECT_EQ(text.substr(text.size() - 19), "z" + std::string(18, ' '));
}

TEST(ProtocolEepromReport, RoleWords)
{
    struct Case
    {
        int id, da;
        std::string role;
    };
    const std::string repeater = Utf8ToCp949(u8"중계기");
    // Unequal numbers give Slave. Equal ones give the repeater word at 1, 3 and 7 and Master at 0,
    // 8 and 254, but Slave at 255.
    const Case cases[] = {
        {3, 3, repeater},     {1, 1, repeater},    {7, 7, repeater}, {0, 0, "Master"},  {8, 8, "Master"},
        {254, 254, "Master"}, {255, 255, "Slave"}, {3, 4, "Slave"},  {0, 255, "Slave"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoleWord(c.id, c.da), c.role) << c.id << "/" << c.da;
}

TEST(ProtocolEepromReport, ChannelNames)
{
    EXPECT_EQ(ChannelName(0), "219.000MHz");
    EXPECT_EQ(ChannelName(4), "219.100MHz");
    EXPECT_EQ(ChannelName(9), "219.225MHz");
    // The names above fit 219.000 + 0.025 per channel, 4 giving 219.100. Numbers below 0 or past 9
    // get channel 0's name, not an error.
    for (int ch : {10, 15, 19, -1, 0xFFFF})
        EXPECT_EQ(ChannelName(ch), "219.000MHz") << ch;
}
} // namespace
