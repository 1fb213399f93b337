// The dialog's CP949 decoding: a lead byte and a trail byte are one unit, assigned or not;
// any other byte is a unit of its own, so nothing after a bad unit is lost or taken into it.
#include "platform/core/Codepage.h"

#include "tests/support/Cp949Rule.h"

#include <gtest/gtest.h>

#include <string>

namespace {
QString Decoded(std::string bytes)
{
    return Cp949ToQString(bytes);
}
} // namespace

TEST(Codepage, UnitsFollowTheByteRanges)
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
        {"lead with an ASCII digit after it", "\x81\x30\x41", bad + "0A"},
        // glibc steps over this unassigned pair before it reports it.
        {"unassigned pair", "A\xA2\xE8\x42", "A" + bad + "B"},
        {"unassigned pair before Hangul", "A\xA2\xE8\xBE\xC8\xB3\xE7\x42", "A" + bad + QString::fromUtf8(u8"안녕B")},
        {"unassigned pair before a letter",
         "A\xC9\xA1"
         "AB",
         "A" + bad + "AB"},
        {"lead byte at the end", "A\xB0", "A" + bad},
        {"bytes that lead nothing", "\x80\x41\xFF\x42", bad + "A" + bad + "B"},
        {"lead before a byte that leads nothing", "\x81\x80\x41", bad + bad + "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decoded(c.bytes), c.shown) << c.what;
}

TEST(Codepage, EveryLeadAndSecondByteKeepsTheRule)
{
    int assigned = 0;
    for (const testsupport::Cp949Row& row : testsupport::Cp949Table()) {
        const QString shown = Decoded(row.bytes);
        ASSERT_EQ(shown.toStdString(), row.expected) << std::hex << row.lead << ' ' << row.second;
        assigned += shown.size() == 3 && shown[1] != QChar(0xFFFD) && shown[1].unicode() >= 0x80;
    }
    EXPECT_EQ(assigned, testsupport::kCp949AssignedPairs);
}
