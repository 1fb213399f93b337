// CP949 <-> UTF-8 without Qt: the module's Korean words both ways, and every byte of bad input
// accounted for.
#include "protocol/Cp949Text.h"

#include "protocol/EepromReport.h"
#include "tests/support/Cp949Rule.h"

#include <gtest/gtest.h>

#include <string>

using namespace protocol;

namespace {
const std::string kBad = "\xEF\xBF\xBD"; // U+FFFD

std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

// A text and what it converts to.
struct Case
{
    const char* what;
    std::string from;
    std::string to;
};

TEST(ProtocolCp949Text, DecodesCp949)
{
    const Case cases[] = {
        {"ASCII", "UART:9600 8-N-1\n\r", "UART:9600 8-N-1\n\r"},
        {"NUL ends nothing", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"the report's role word", "\xC1\xDF\xB0\xE8\xB1\xE2", Utf8(u8"중계기")},
        {"Hangul among ASCII", "A\xB0\xA1Z", Utf8(u8"A가Z")},
        {"lead with an ASCII digit after it", "\x81\x30\x41", kBad + "0A"},
        // glibc steps over this unassigned pair before it reports it.
        {"unassigned pair", "A\xA2\xE8\x42", "A" + kBad + "B"},
        {"unassigned pair before Hangul", "A\xA2\xE8\xBE\xC8\xB3\xE7\x42", "A" + kBad + Utf8(u8"안녕B")},
        {"unassigned pair before a letter",
         "A\xC9\xA1"
         "AB",
         "A" + kBad + "AB"},
        {"lead byte at the end (truncated)", "A\xB0", "A" + kBad},
        {"bytes that lead nothing", "\x80\x41\xFF\x42", kBad + "A" + kBad + "B"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cp949ToUtf8(c.from), c.to) << c.what;
}

TEST(ProtocolCp949Text, EncodesUtf8)
{
    const Case cases[] = {
        {"ASCII", "ID: 010-Master", "ID: 010-Master"},
        {"the report's role word", Utf8(u8"중계기"), "\xC1\xDF\xB0\xE8\xB1\xE2"},
        {"Hangul among ASCII", Utf8(u8"A가Z"), "A\xB0\xA1Z"},
        {"a character CP949 lacks (Thai)", Utf8(u8"aกb"), "a?b"},
        {"beyond the BMP", Utf8(u8"a😀b"), "a?b"},
        {"stray continuation byte", "a\x80z", "a?z"},
        {"truncated sequence, one '?' per byte", "a\xEA\xB0", "a??"},
        {"truncated sequence before ASCII", "\xEA\xB0z", "??z"},
        {"overlong slash", "\xC0\xAF/", "\?\?/"},
        {"surrogate", "\xED\xA0\x80!", "\?\?\?!"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cp949FromUtf8(c.from), c.to) << c.what;
}

// The report the command line prints in UTF-8 is the module's report, character for
// character.
TEST(ProtocolCp949Text, TheReportRoundTrips)
{
    const std::string report = EepromReportText(3, 3, 0, 38400, 'E', 15);
    const std::string utf8 = Cp949ToUtf8(report);
    EXPECT_NE(utf8.find(Utf8(u8" ID: 003-중계기\n\r")), std::string::npos) << utf8;
    EXPECT_EQ(Cp949FromUtf8(utf8), report);
}

// Every lead byte with every second byte, between two letters, by the rule (what the dialog
// shows), and a character that came whole encodes back to its bytes.
TEST(ProtocolCp949Text, EveryLeadAndSecondByteKeepsTheRule)
{
    int assigned = 0;
    for (const testsupport::Cp949Row& row : testsupport::Cp949Table()) {
        const std::string utf8 = Cp949ToUtf8(row.bytes);
        ASSERT_EQ(utf8, row.expected) << std::hex << row.lead << ' ' << row.second;
        const std::string pair = row.bytes.substr(1, 2);
        const std::string decodedPair = Cp949ToUtf8(pair);
        if (decodedPair.find(kBad) == std::string::npos && static_cast<unsigned char>(decodedPair[0]) >= 0x80) {
            ASSERT_EQ(Cp949FromUtf8(decodedPair), pair) << std::hex << row.lead << ' ' << row.second;
            ++assigned;
        }
    }
    EXPECT_EQ(assigned, testsupport::kCp949AssignedPairs);
}
} // namespace
