// The SLIP decoder's step (RFC 1055) on decoders of the tests' own: the frames it makes of
// every kind of input, its state between calls, and a corrupt state that stays in bounds.
#include "protocol/SlipDecoder.h"
#include "tests/support/Bytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace protocol;

namespace {
using testsupport::Bytes;
using testsupport::Concat;
using testsupport::Repeat;

// The frames that a fresh decoder makes of these bytes.
std::vector<Bytes> Decode(SlipDecoder& decoder, const Bytes& in)
{
    std::vector<Bytes> frames;
    for (auto b : in)
        if (const auto frame = decoder.Step(b); !frame.empty())
            frames.emplace_back(frame.begin(), frame.end());
    return frames;
}
} // namespace

TEST(SlipDecode, FramesFromTheTables)
{
    struct Case
    {
        const char* what;
        Bytes in;
        std::vector<Bytes> frames;
    };
    const std::vector<Case> cases = {
        {"escapes", {0xC0, 0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0x02, 0xC0}, {{0x01, 0xC0, 0xDB, 0x02}}},
        {"escape first", {0xC0, 0xDB, 0xDC, 0x41, 0xC0}, {{0xC0, 0x41}}},
        {"empty frame", {0xC0, 0xC0}, {}},
        {"run of ENDs", {0xC0, 0xC0, 0xC0, 0x41, 0xC0, 0xC0}, {{0x41}}},
        {"bytes before the first END", {0x41, 0x42, 0xC0, 0x43, 0xC0}, {{0x43}}},
        {"one END between frames", {0xC0, 0x41, 0xC0, 0x42, 0xC0}, {{0x41}, {0x42}}},
        {"bad escape drops up to END", {0xC0, 0x41, 0xDB, 0x41, 0x42, 0xC0, 0x43, 0xC0}, {{0x43}}},
        {"ESC ESC is a bad escape", {0xC0, 0x41, 0xDB, 0xDB, 0xDC, 0xC0, 0x43, 0xC0}, {{0x43}}},
        {"ESC END opens a new frame", {0xC0, 0x41, 0xDB, 0xC0, 0x42, 0xC0}, {{0x42}}},
        {"ESC_END and ESC_ESC alone are data", {0xC0, 0xDC, 0xDD, 0xC0}, {{0xDC, 0xDD}}},
        {"escape right after a frame", {0xC0, 0x41, 0xC0, 0xDB, 0xDD, 0xC0}, {{0x41}, {0xDB}}},
        {"128 bytes fit", Concat({{0xC0}, Repeat(0x55, 128), {0xC0}}), {Repeat(0x55, 128)}},
        {"128 escaped bytes fit",
         Concat({{0xC0},
                 [] {
                     Bytes b;
                     for (int i = 0; i < 128; ++i)
                         b.insert(b.end(), {0xDB, 0xDD});
                     return b;
                 }(),
                 {0xC0}}),
         {Repeat(0xDB, 128)}},
        {"129 bytes are dropped", Concat({{0xC0}, Repeat(0x55, 129), {0xC0, 0x66, 0xC0}}), {{0x66}}},
        {"an escape as the 129th byte", Concat({{0xC0}, Repeat(0x55, 128), {0xDB, 0xDC, 0xC0, 0x66, 0xC0}}), {{0x66}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlipDecoder decoder;
        EXPECT_EQ(Decode(decoder, c.in), c.frames);
    }
}

// The decoder keeps its state between calls and Reset puts it back at the start.
TEST(SlipDecode, StateCarriesOverUntilReset)
{
    SlipDecoder decoder;
    EXPECT_TRUE(Decode(decoder, {0xC0, 0x41, 0xDB}).empty());
    EXPECT_EQ(Decode(decoder, {0xDC, 0xC0}), (std::vector<Bytes>{{0x41, 0xC0}}));
    EXPECT_TRUE(Decode(decoder, {0x42}).empty());
    EXPECT_EQ(decoder.state, SLIP_DATA);
    decoder.Reset();
    EXPECT_EQ(decoder.state, SLIP_HUNT);
    EXPECT_EQ(decoder.length, 0);
    // From the start state the 43 is outside any frame.
    EXPECT_TRUE(Decode(decoder, {0x43, 0xC0}).empty());
}

// Whatever the state holds (its fields are public), a byte never writes outside the frame
// buffer and no frame claims more than it.
TEST(SlipDecode, CorruptStateStaysInBounds)
{
    std::vector<Bytes> frames;
    for (int state : {-1, SLIP_DATA, 4})
        for (int len : {-5, 0, 128, 129, 100000})
            for (int esc : {0, 1}) {
                SlipDecoder decoder;
                decoder.state = state;
                decoder.length = len;
                decoder.escape = esc;
                for (const Bytes& frame : Decode(decoder, {0xC0, 0x41, 0xDB, 0xDC, 0xC0, 0x42, 0xC0}))
                    frames.push_back(frame);
            }
    EXPECT_FALSE(frames.empty());
    for (const Bytes& frame : frames) {
        EXPECT_GE(frame.size(), 1u);
        EXPECT_LE(frame.size(), 128u);
    }
}
