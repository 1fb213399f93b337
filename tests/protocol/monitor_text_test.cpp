// How the panes render bytes, and the receive buffer's two filling rules.
#include "protocol/MonitorText.h"

#include <gtest/gtest.h>

#include <vector>

using namespace protocol;

namespace {
using Bytes = std::vector<std::uint8_t>;

TEST(ProtocolMonitorText, HexIsUpperCaseWithBlankAfterEachByte)
{
    EXPECT_EQ(HexText(Bytes{0x02, 0x16, 0x00, 0x03}), "02 16 00 03 ");
    EXPECT_EQ(HexText(Bytes{0xAB, 0xCD, 0xEF, 0x9F}), "AB CD EF 9F ");
    EXPECT_EQ(HexText(Bytes{}), "");
}

TEST(ProtocolMonitorText, CharsSkipZeroBytes)
{
    EXPECT_EQ(CharText(Bytes{'O', 'K'}), "OK");
    EXPECT_EQ(CharText(Bytes{'A', 0x00, 'B'}), "AB");
    EXPECT_EQ(CharText(Bytes{0xB0, 0xA1}), "\xB0\xA1");
}

// Each filling rule keeps the newest bytes up to its limit: a line its last 200, the
// history its last 100. Byte k fed holds k, so the first kept byte tells how many went.
TEST(ProtocolMonitorText, EachRuleKeepsItsNewestBytes)
{
    struct Case
    {
        const char* rule;
        void (*store)(RxBuffer&, int&, std::uint8_t);
        int fed, kept;
    };
    const Case cases[] = {{"line", StoreLineByte, 250, 200}, {"history", StoreHistoryByte, 130, 100}};
    for (const Case& c : cases) {
        RxBuffer buf{};
        int len = 0;
        for (int i = 0; i < c.fed; ++i)
            c.store(buf, len, static_cast<std::uint8_t>(i));
        EXPECT_EQ(len, c.kept) << c.rule;
        EXPECT_EQ(buf[0], c.fed - c.kept) << c.rule;
        EXPECT_EQ(buf[static_cast<size_t>(c.kept - 1)], c.fed - 1) << c.rule;
    }
}

TEST(ProtocolMonitorText, HistoryAfterLongSettingLineKeepsBytesTwoToHundred)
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
