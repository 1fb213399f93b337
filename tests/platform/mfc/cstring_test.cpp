// CString: bytes of code page 949, converted only at the Qt boundary.
#include "platform/mfc/CString.h"
#include "platform/mfc/DataExchangeText.h"

#include <gtest/gtest.h>

#include <optional>

TEST(CString, Utf8LiteralsBecomeCodePage949Bytes)
{
    // The length counts bytes, not characters: 가 takes two in code page 949 (B0 A1) and A takes
    // one, so 3.
    CString hangul(u8"가A");
    EXPECT_EQ(hangul.GetLength(), 3);
    // The literal is split because a hex escape takes every hex digit after it: written together,
    // the A would be read as part of the escape.
    EXPECT_EQ(hangul.Bytes(), "\xB0\xA1"
                              "A");
    EXPECT_EQ(static_cast<unsigned char>(hangul.GetAt(0)), 0xB0);
    EXPECT_EQ(hangul.ToQString(), QString::fromUtf8("가A"));
    EXPECT_EQ(CString::FromQString(QString::fromUtf8("모드:")), CString(u8"모드:"));
    // Characters code page 949 cannot hold become '?'.
    EXPECT_EQ(CString::FromQString(QString::fromUtf8("กa")).Bytes(), "?a");
}

TEST(CString, PlainCharStringsAreTakenAsBytes)
{
    // The length has to be passed: the zero byte in the middle would end a C string after one
    // byte. 0x80 leads no pair, so it shows as U+FFFD.
    const char bytes[] = {'\x80', '\x00', 'x'};
    CString raw(bytes, 3);
    EXPECT_EQ(raw.GetLength(), 3);
    EXPECT_EQ(raw.ToQString(), QString(QChar(0xFFFD)) + QChar(0) + "x");
    // A null pointer and a negative length both give an empty string.
    EXPECT_EQ(CString(static_cast<const char*>(nullptr)).GetLength(), 0);
    EXPECT_EQ(CString("abc", -2).GetLength(), 0);
}

TEST(CString, FormatAndConcatenate)
{
    CString text;
    text.Format("Port:COM%d  Baud Rate:%ldbps", 3, 38400L);
    EXPECT_EQ(text, CString("Port:COM3  Baud Rate:38400bps"));
    text += "  E";
    text += ':';
    text += CString("7");
    EXPECT_EQ(text, CString("Port:COM3  Baud Rate:38400bps  E:7"));
    // Lengths around the short-result buffer, and well past it: every byte arrives.
    for (size_t n : {126u, 127u, 128u, 300u}) {
        // Each result is one byte longer than n, so the lengths tried are 127, 128, 129 and 301.
        CString longer;
        longer.Format("%s%s", std::string(n, 'a').c_str(), "b");
        EXPECT_EQ(longer.Bytes(), std::string(n, 'a') + "b") << n;
    }
    EXPECT_EQ(CString("a") + CString(u8"나"), CString(u8"a나"));
    text.Empty();
    EXPECT_TRUE(text.IsEmpty());
}

TEST(DataExchangeText, UnsignedFieldsAsPercentUReadsThem)
{
    struct Case
    {
        const char* text;
        std::optional<UINT> value;
    };
    // Blanks around the digits are accepted, but a sign, a blank between digits or any other
    // character refuses the whole field. 4294967295 is the largest 32-bit value; one more is
    // refused instead of wrapping to 0.
    const Case cases[] = {
        {"0", 0u},
        {"255", 255u},
        {" 7\t", 7u},
        {"007", 7u},
        {"4294967295", 4294967295u},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1 2", std::nullopt},
        {"12a", std::nullopt},
        {"4294967296", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"\xB0\xA1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ParseUnsignedField(c.text), c.value) << '"' << c.text << '"';
}

TEST(DataExchangeText, MessageArgumentsReplacePlaceholders)
{
    EXPECT_EQ(platform::FormatMessageText("%1 .. %2", "0", "255"), "0 .. 255");
    // With one argument, both %1 become 20, which gives "2020". %3 has no argument and the last %
    // has no digit, so both stay as written.
    EXPECT_EQ(platform::FormatMessageText("%1%1 %3 %", "20"), "2020 %3 %");
}
