// The reply-line parser: every row of the reply table with its accept and reject cases.
#include "protocol/SettingReply.h"

#include <gtest/gtest.h>

#include <string>

using namespace protocol;

namespace {
using Kind = SettingReply::Kind;

SettingReply Parse(const std::string& line)
{
    // The size goes along with the pointer, so a zero inside the line reaches the parser instead
    // of ending the text.
    return ParseReplyLine({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
}

TEST(ProtocolSettingReply, AcceptedAndRejectedLines)
{
    struct Case
    {
        std::string line;
        Kind kind;
        int value;
    };
    // ID, DA and RP take three digits up to 255, CH two digits up to 19, SP a digit from 1 to 6
    // and a capital N, O or E. The speed value is the digit less one, so %SP4N gives 3. The
    // characters '/' and ':' stand just below '0' and just above '9', so they probe both ends of
    // the digit check. The last literal is split because \055 would be read as one octal escape.
    const Case cases[] = {
        {"%ID255", Kind::Id, 255},
        {"$ID255", Kind::Id, 255},
        {"%ID000", Kind::Id, 0},
        {"%ID199", Kind::Id, 199},
        {"%ID256", Kind::None, 0},
        {"%ID300", Kind::None, 0},
        {"%ID2A5", Kind::None, 0},
        {"%ID25 ", Kind::None, 0},
        {"%DA003", Kind::Da, 3},
        {"$DA256", Kind::None, 0},
        {"%RP129", Kind::Rp, 129},
        {"$RP255", Kind::Rp, 255},
        {"%RP/00", Kind::None, 0},
        {"%CH19", Kind::Channel, 19},
        {"$CH00", Kind::Channel, 0},
        {"%CH09", Kind::Channel, 9},
        {"%CH20", Kind::None, 0},
        {"%CH1:", Kind::None, 0},
        {"%SP4N", Kind::Speed, 3},
        {"$SP1O", Kind::Speed, 0},
        {"%SP6E", Kind::Speed, 5},
        {"%SP4X", Kind::None, 0},
        {"%SP7N", Kind::None, 0},
        {"%SP0N", Kind::None, 0},
        {"%SP4n", Kind::None, 0},
        // Wrong length for its letters, unknown letters, other prefixes.
        {"%ID25", Kind::None, 0},
        {"%CH015", Kind::None, 0},
        {"%SP4N ", Kind::None, 0},
        {"%XY123", Kind::None, 0},
        {"%id255", Kind::None, 0},
        {"#ID255", Kind::None, 0},
        {"x%ID255", Kind::None, 0},
        {"ID255", Kind::None, 0},
        {"%", Kind::None, 0},
        {"", Kind::None, 0},
        {std::string("%ID\0"
                     "55",
                     6),
         Kind::None, 0},
    };
    for (const Case& c : cases) {
        const SettingReply r = Parse(c.line);
        EXPECT_EQ(r.kind, c.kind) << c.line;
        // A rejected line is judged by its kind alone, so its 0 in the table is only a filler.
        if (c.kind != Kind::None) {
            EXPECT_EQ(r.value, c.value) << c.line;
        }
    }
}

TEST(ProtocolSettingReply, SpeedReplyGivesIndexLetterAndBaud)
{
    struct Case
    {
        std::string line;
        int rate, parity, letter, baud;
    };
    // Rate index n stands for 1200 times 2 to the power n: %SP5O has index 4, and 1200 * 16 =
    // 19200. Parity counts N, O, E as 0, 1, 2.
    const Case cases[] = {
        {"%SP1N", 0, 0, 'N', 1200}, {"%SP2O", 1, 1, 'O', 2400},  {"$SP3E", 2, 2, 'E', 4800},
        {"%SP4N", 3, 0, 'N', 9600}, {"%SP5O", 4, 1, 'O', 19200}, {"%SP6E", 5, 2, 'E', 38400},
    };
    for (const Case& c : cases) {
        const SettingReply r = Parse(c.line);
        ASSERT_EQ(r.kind, Kind::Speed) << c.line;
        EXPECT_EQ(r.value, c.rate) << c.line;
        EXPECT_EQ(r.parity, c.parity) << c.line;
        EXPECT_EQ(r.parityLetter, c.letter) << c.line;
        EXPECT_EQ(r.baud, c.baud) << c.line;
    }
}
} // namespace
