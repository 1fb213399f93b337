// How the panes render bytes, and the receive buffer's two filling rules.
#include "protocol/MonitorText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Bytes = std::vector<std::uint8_t>;

TEST(AppMonitorText, HexIsUpperCaseWithBlankAfterEachByte)
{
    EXPECT_EQ(HexText(Bytes{0x02, 0x16, 0x00, 0x03}), "02 16 00 03 ");
    EXPECT_EQ(HexText(Bytes{0xAB, 0xCD, 0xEF, 0x9F}), "AB CD EF 9F ");
    EXPECT_EQ(HexText(Bytes{}), "");
}

TEST(AppMonitorText, CharsSkipZeroBytes)
{
    EXPECT_EQ(CharText(Bytes{'O', 'K'}), "OK");
    EXPECT_EQ(CharText(Bytes{'A', 0x00, 'B'}), "AB");
    // Bytes from 0x80 up pass through unchanged, so a two-byte character stays whole.
    EXPECT_EQ(CharText(Bytes{0xB0, 0xA1}), "\xB0\xA1");
}

TEST(AppMonitorText, LineKeepsItsLast200Bytes)
{
    RxBuffer buf{};
    int len = 0;
    for (int i = 0; i < 250; ++i)
        StoreLineByte(buf, len, static_cast<std::uint8_t>(i));
    EXPECT_EQ(len, 200);
    // The first 50 of the 250 bytes have fallen out at the front, and index 0 holds the oldest one
    // kept.
    EXPECT_EQ(buf[0], 50);
    EXPECT_EQ(buf[199], 249);
}

TEST(AppMonitorText, HistoryKeepsItsLast100Bytes)
{
    RxBuffer buf{};
    int len = 0;
    for (int i = 0; i < 130; ++i)
        StoreHistoryByte(buf, len, static_cast<std::uint8_t>(i));
    EXPECT_EQ(len, 100);
    EXPECT_EQ(buf[0], 30);
    EXPECT_EQ(buf[99], 129);
}

// The line leaves 150 bytes in the buffer, more than the history's 100. The history step then
// drops the first byte, keeps bytes 2 to 100 and puts the new one at index 99, so bytes 101 to 150
// are lost, although they came later than the ones kept.
TEST(AppMonitorText, HistoryAfterLongSettingLineKeepsBytesTwoToHundred)
{
    RxBuffer buf{};
    int len = 0;
    for (int i = 0; i < 150; ++i)
        StoreLineByte(buf, len, static_cast<std::uint8_t>(i + 1)); // byte k of the line holds k
    StoreHistoryByte(buf, len, 0xEE);
    EXPECT_EQ(len, 100);
    for (int i = 0; i < 99; ++i)
        ASSERT_EQ(buf[static_cast<size_t>(i)], i + 2);
    EXPECT_EQ(buf[99], 0xEE);
}
} // namespace
