// CP949 <-> UTF-8 without Qt: the module's Korean words both ways, and every byte of bad input
// accounted for.
#include "protocol/Cp949Text.h"

#include "platform/core/Codepage.h"
#include "protocol/EepromReport.h"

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
        {"lead with an ASCII digit as trail", "\x81\x30\x41", kBad + "0A"},
        // glibc steps over this unassigned pair before it reports it.
        {"unassigned pair", "\xA2\xE8\x41", kBad + kBad + "A"},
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

// Every lead byte with every second byte, then '0' (no trail byte of any pair): the '0' is
// never lost, at most one character comes per byte, the text is the dialog's decoding (so
// what the command line prints is what the dialog shows), and a character that came whole
// encodes back to its bytes.
TEST(ProtocolCp949Text, EveryPairAgreesWithTheDialogAndLosesNothing)
{
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail), '0'};
            const std::string utf8 = Cp949ToUtf8(bytes);
            ASSERT_TRUE(utf8.ends_with('0')) << std::hex << lead << ' ' << trail;
            ASSERT_EQ(utf8, Cp949ToQString(bytes).toStdString()) << std::hex << lead << ' ' << trail;
            const std::string pair = bytes.substr(0, 2);
            const std::string decodedPair = Cp949ToUtf8(pair);
            if (decodedPair.find(kBad) == std::string::npos) {
                ASSERT_EQ(Cp949FromUtf8(decodedPair), pair) << std::hex << lead << ' ' << trail;
            }
        }
    }
}
} // namespace
