// Setting lines understood by a simulated module and the reply lines it answers with.
#if defined(QUORVANE_HAVE_SIM)

#include "sim/SettingLine.h"
#include "tests/support/sim_support.h"

#include <gtest/gtest.h>

using namespace sim;
using simtest::bytes;

namespace {

const Settings kCurrent{10, 10, 0, 0, 3, 'N'};

// Changes a copy of kCurrent, so comparing whole Settings also proves that a set line leaves the
// other fields as they were.
Settings with(void (*change)(Settings&))
{
    Settings s = kCurrent;
    change(s);
    return s;
}

} // namespace

TEST(SimSettingLine, ReadRequestAnswersAllFiveFieldsInOrder)
{
    // The speed is stored counting from 0 but written counting from 1, so 5 with 'E' reads SP6E.
    // The repeater byte 0x81 is written in decimal, as 129.
    Settings s{7, 255, 0x81, 19, 5, 'E'};
    auto out = HandleSettingLine(bytes("$?"), s);
    EXPECT_EQ(out.reply, "%ID007\r%DA255\r%RP129\r%CH19\r%SP6E\r");
    EXPECT_FALSE(out.store.has_value());
}

TEST(SimSettingLine, SetLinesAreStoredAndConfirmed)
{
    struct Case
    {
        const char* line;
        const char* reply;
        Settings stored;
    };
    // The lines come in without their CR, while the replies carry one. IDs 0 and 255 are the ends
    // of the accepted range, as are speed digits 1 and 6.
    const Case cases[] = {
        {"$ID255", "%ID255\r", with([](Settings& s) { s.id = 255; })},
        {"$ID000", "%ID000\r", with([](Settings& s) { s.id = 0; })},
        {"$DA020", "%DA020\r", with([](Settings& s) { s.da = 20; })},
        {"$RP129", "%RP129\r", with([](Settings& s) { s.rp = 129; })},
        {"$CH09", "%CH09\r", with([](Settings& s) { s.channel = 9; })},
        {"$CH15", "%CH15\r", with([](Settings& s) { s.channel = 15; })},
        {"$CH19", "%CH19\r", with([](Settings& s) { s.channel = 19; })},
        {"$SP1O", "%SP1O\r", with([](Settings& s) { s.speed = 0, s.parity = 'O'; })},
        {"$SP6E", "%SP6E\r", with([](Settings& s) { s.speed = 5, s.parity = 'E'; })},
    };
    for (const Case& c : cases) {
        auto out = HandleSettingLine(bytes(c.line), kCurrent);
        EXPECT_EQ(out.reply, c.reply) << c.line;
        // Must be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(out.store.has_value()) << c.line;
        EXPECT_EQ(*out.store, c.stored) << c.line;
    }
}

TEST(SimSettingLine, InvalidLinesAreIgnoredWithoutAnswer)
{
    // Near misses of valid lines: numbers past the range (256, channel 20, speed 0 or 7), a digit
    // too few or too many, lower-case letters, an unknown parity or name, a missing "$", and a
    // stray LF.
    for (const char* line : {"",        "$",      "?",      "$?x",    "%?",     "$ID256", "$ID300", "$ID2a5", "$ID25",
                             "$ID2555", "$id010", "$DA999", "$RP-01", "$CH20",  "$CH2",   "$CH0x",  "$CH100", "$SP0N",
                             "$SP7N",   "$SP4X",  "$SP4n",  "$SP4",   "$XY123", "$?\n",   "ID010"}) {
        auto out = HandleSettingLine(bytes(line), kCurrent);
        EXPECT_TRUE(out.reply.empty()) << line;
        EXPECT_FALSE(out.store.has_value()) << line;
    }
}

#endif
