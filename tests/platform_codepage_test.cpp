// The dialog's CP949 decoding: every byte of the text is accounted for, valid pairs become
// their character and each byte of an invalid unit one U+FFFD.
#include "platform/core/Codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {
QString Decoded(std::string bytes)
{
    return Cp949ToQString(bytes);
}
} // namespace

TEST(Codepage, InvalidUnitsGiveOneReplacementPerByteAndLoseNothing)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        QString shown;
    };
    const QString bad(QChar(0xFFFD));
    const Case cases[] = {
        {"Hangul pair", "\xB0\xA1", QString::fromUtf8(u8"가")},
        {"ASCII around Hangul", "A\xB0\xA1Z", QString::fromUtf8(u8"A가Z")},
        {"lead with an ASCII digit as trail", "\x81\x30\x41", bad + "0A"},
        // glibc steps over this unassigned pair before it reports it.
        {"unassigned pair", "\xA2\xE8\x41", bad + bad + "A"},
        {"lead byte at the end", "A\xB0", "A" + bad},
        {"bytes that lead nothing", "\x80\x41\xFF\x42", bad + "A" + bad + "B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decoded(c.bytes), c.shown) << c.what;
}

// '0' is no trail byte of any pair, so it always stands for itself.
TEST(Codepage, TheByteAfterAnyPairIsNeverLost)
{
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail), '0'};
            const QString shown = Decoded(bytes);
            ASSERT_TRUE(shown.endsWith('0')) << std::hex << lead << ' ' << trail;
            ASSERT_LE(shown.size(), 3) << std::hex << lead << ' ' << trail;
        }
    }
}
