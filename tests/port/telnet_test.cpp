// Telnet framing and the RFC 2217 requests of the network serial port, byte for byte.
#include "port/ComPortControl.h"
#include "port/Telnet.h"
#include "port/TelnetOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<std::uint8_t>;
using namespace port;

// The decoder's output in one line: data as hex, controls in brackets.
std::string Decode(telnet::Decoder& decoder, const Bytes& in)
{
    // Data and controls are gathered apart, so the line shows all data first and the order between
    // a control and the data around it is lost: 1, IAC DO 44, 2 reads "1,2,[2 253 44]".
    Bytes data;
    std::string controls;
    decoder.Feed(in, data, [&](const telnet::Input& input) {
        // The kind is printed as its enum number, and the expected strings rely on it: 2 for a
        // negotiation, 3 for a subnegotiation, 4 for a two-byte command. Renumbering the enum
        // breaks them even if decoding stays the same.
        controls += "[" + std::to_string(static_cast<int>(input.kind)) + " " + std::to_string(input.byte) + " " +
                    std::to_string(input.option);
        for (std::uint8_t b : input.payload)
            controls += " " + std::to_string(b);
        controls += "]";
    });
    std::string out;
    for (std::uint8_t b : data)
        out += std::to_string(b) + ",";
    return out + controls;
}

struct DecodeCase
{
    const char* name;
    Bytes in;
    std::string out;
    // Counts whole subnegotiations, not bytes; a case that leaves it out demands that nothing was
    // dropped.
    std::uint64_t dropped = 0;
};

TEST(PortTelnet, DecoderSplitsDataFromNegotiation)
{
    using telnet::kIac;
    const Bytes longSb = [] {
        Bytes b{kIac, telnet::kSb, 44};
        b.insert(b.end(), telnet::kMaxSubnegotiation + 1, 7);
        b.insert(b.end(), {kIac, telnet::kSe, 9});
        return b;
    }();
    // In the last case the IAC WILL inside an open subnegotiation abandons what was collected,
    // counts as one drop, and is itself still delivered as [2 251 3]. The decoder is then back in
    // data, so the 4 comes out as a plain byte.
    const DecodeCase cases[] = {
        {"plain data", {1, 2, 0xC0}, "1,2,192,"},
        {"doubled IAC is one data byte", {kIac, kIac, 5}, "255,5,"},
        {"negotiation between data", {1, kIac, telnet::kDo, 44, 2}, "1,2,[2 253 44]"},
        {"subnegotiation with a doubled IAC in it",
         {kIac, telnet::kSb, 44, 101, 0, 0, kIac, kIac, kIac, telnet::kSe},
         "[3 0 44 101 0 0 255]"},
        {"two-byte command", {kIac, 241, 3}, "3,[4 241 0]"},
        {"overlong subnegotiation dropped, data after it kept", longSb, "9,", 1},
        {"subnegotiation broken by a negotiation",
         {kIac, telnet::kSb, 44, 1, kIac, telnet::kWill, 3, 4},
         "4,[2 251 3]",
         1},
    };
    for (const auto& c : cases) {
        telnet::Decoder decoder;
        EXPECT_EQ(Decode(decoder, c.in), c.out) << c.name;
        EXPECT_EQ(decoder.Dropped(), c.dropped) << c.name;
    }
}

TEST(PortTelnet, StateCarriesAcrossRuns)
{
    // A server's write may split anywhere, also inside IAC IAC and inside a subnegotiation.
    const Bytes whole{9, telnet::kIac, telnet::kIac, telnet::kIac, telnet::kSb, 44, 102, 8, telnet::kIac, telnet::kSe};
    // Both ends are included, so 10 bytes give 11 cuts, and at cut 0 or 10 one half is empty:
    // feeding nothing must change nothing.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        // One decoder takes both halves, because it has to remember a pending IAC. At cut 2 the
        // first half, 9 IAC, gives only "9,", and the IAC that opens the second half completes the
        // 255.
        telnet::Decoder decoder;
        std::string got = Decode(decoder, Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
        got += Decode(decoder, Bytes(whole.begin() + static_cast<long>(cut), whole.end()));
        // Each half lists its data before its controls; the only control comes last, so
        // the halves joined read as the whole, apart from the separators.
        std::string expected = "9,255,[3 0 44 102 8]";
        got.erase(std::remove(got.begin(), got.end(), ','), got.end());
        expected.erase(std::remove(expected.begin(), expected.end(), ','), expected.end());
        EXPECT_EQ(got, expected) << "cut at " << cut;
    }
}

TEST(PortTelnet, EveryByteValueSurvivesEscaping)
{
    Bytes all;
    // The counter is an int, since a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<std::uint8_t>(i));
    Bytes wire;
    telnet::AppendEscaped(all, wire);
    EXPECT_EQ(wire.size(), 257u); // only 0xFF doubled
    telnet::Decoder decoder;
    Bytes back;
    decoder.Feed(wire, back, [](const telnet::Input&) { ADD_FAILURE() << "no control expected"; });
    EXPECT_EQ(back, all);
}

TEST(PortRfc2217, RequestsOnTheWire)
{
    using telnet::kIac;
    using telnet::kSb;
    using telnet::kSe;
    // Each wire form is IAC SB 44, the command, its value, IAC SE. A baud rate takes four bytes,
    // high byte first: 9600 is 0x2580, hence 0 0 0x25 0x80. The other values here take one byte.
    const struct
    {
        rfc2217::Request request;
        Bytes wire;
        std::string text;
    } cases[] = {
        {rfc2217::SetBaudrate(9600), {kIac, kSb, 44, 1, 0, 0, 0x25, 0x80, kIac, kSe}, "SET-BAUDRATE 9600"},
        // A value byte 0xFF is doubled like any data.
        {rfc2217::SetBaudrate(255), {kIac, kSb, 44, 1, 0, 0, 0, kIac, kIac, kIac, kSe}, "SET-BAUDRATE 255"},
        {rfc2217::SetDatasize(7), {kIac, kSb, 44, 2, 7, kIac, kSe}, "SET-DATASIZE 7"},
        {rfc2217::SetParity(rfc2217::kParityEven), {kIac, kSb, 44, 3, 3, kIac, kSe}, "SET-PARITY even"},
        {rfc2217::SetStopsize(rfc2217::kStopOneAndHalf), {kIac, kSb, 44, 4, 3, kIac, kSe}, "SET-STOPSIZE 1.5"},
        {rfc2217::SetControl(rfc2217::kDtrOff), {kIac, kSb, 44, 5, 9, kIac, kSe}, "SET-CONTROL DTR off"},
        {rfc2217::PurgeData(rfc2217::kPurgeBoth), {kIac, kSb, 44, 12, 3, kIac, kSe}, "PURGE-DATA both"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rfc2217::Encode(c.request), c.wire) << c.text;
        EXPECT_EQ(rfc2217::Describe(c.request), c.text);
    }
}

TEST(PortRfc2217, AnswersAreCheckedAgainstTheRequest)
{
    const auto baud = rfc2217::SetBaudrate(9600);
    const struct
    {
        // Starts at the command byte, without option 44 or the framing, as the decoder hands over
        // a payload. An answer's command is the request's plus 100, here 1 + 100 = 101.
        Bytes payload;
        rfc2217::Answer answer;
    } cases[] = {
        {{101, 0, 0, 0x25, 0x80}, rfc2217::Answer::Agrees},
        {{101, 0, 0, 0x4B, 0x00}, rfc2217::Answer::Differs}, // the server keeps 19200
        {{101, 0, 0}, rfc2217::Answer::Differs},             // truncated
        {{102, 8}, rfc2217::Answer::Unrelated},              // another command's answer
        {{1, 0, 0, 0x25, 0x80}, rfc2217::Answer::Unrelated}, // a client's request, not an answer
        {{}, rfc2217::Answer::Unrelated},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rfc2217::Check(baud, c.payload), c.answer) << rfc2217::DescribeAnswer(c.payload);
    // The text streamed in the loop above is built only when a check fails, so this is the line
    // that surely runs DescribeAnswer. 0x4B00 is 19200.
    EXPECT_EQ(rfc2217::DescribeAnswer(Bytes{101, 0, 0, 0x4B, 0x00}), "SET-BAUDRATE 19200");
}

// RFC 1143's option states, driven by what we ask and what the server sends: each case a
// run of steps, what we send after each, and the states at the end. Binary and the
// COM-PORT-OPTION are taken, echo is not.
TEST(PortTelnetOptions, TheQMethodAnswersChangesOnlyAndNeverItsOwnAnswers)
{
    using State = telnet::Options::State;
    using Send = telnet::Options::Send;
    using telnet::kDo, telnet::kDont, telnet::kWill, telnet::kWont;
    // These share Step::verb with Telnet's own verbs, 251 to 254, so they must stay outside that
    // range.
    constexpr std::uint8_t kAskOn = 1, kAskOff = 2; // our own requests, for the option us
    struct Step
    {
        std::uint8_t verb; // WILL/WONT/DO/DONT received, or kAskOn/kAskOff
        std::uint8_t option;
        std::vector<Send> sent;
    };
    // In the queued case kAskOff comes while WILL 0 is still unanswered, so nothing goes out yet.
    // The server's DO 0 settles the first question and releases the WONT 0; its DONT 0 then only
    // confirms and gets no reply, which is what keeps two peers from answering each other
    // endlessly.
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        State us; // of the last step's option
        // Also of the last step's option. In the echo case that is option 1, so No says nothing
        // about binary, whose WILL was accepted earlier in the run.
        State him;
    } cases[] = {
        {"our offer taken", {{kAskOn, 44, {{kWill, 44}}}, {kDo, 44, {}}}, State::Yes, State::No},
        {"our offer refused: taken, not answered",
         {{kAskOn, 44, {{kWill, 44}}}, {kDont, 44, {}}},
         State::No,
         State::No},
        {"the server asks: answered once", {{kDo, 0, {{kWill, 0}}}, {kDo, 0, {}}, {kDo, 0, {}}}, State::Yes, State::No},
        {"an option we do not do is refused every time it is asked",
         {{kDo, 1, {{kWont, 1}}}, {kDo, 1, {{kWont, 1}}}},
         State::No,
         State::No},
        {"a DONT for an option off is not answered", {{kDont, 0, {}}, {kWont, 0, {}}}, State::No, State::No},
        {"an option turned off by the server is answered",
         {{kDo, 0, {{kWill, 0}}}, {kDont, 0, {{kWont, 0}}}},
         State::No,
         State::No},
        {"the server's WILL for binary is taken, its echo refused",
         {{kWill, 0, {{kDo, 0}}}, {kWill, 0, {}}, {kWill, 1, {{kDont, 1}}}},
         State::No,
         State::No},
        {"a change of mind while asking is queued, then sent",
         {{kAskOn, 0, {{kWill, 0}}}, {kAskOff, 0, {}}, {kDo, 0, {{kWont, 0}}}, {kDont, 0, {}}},
         State::No,
         State::No},
        {"a change of mind taken back sends nothing more",
         {{kAskOn, 0, {{kWill, 0}}}, {kAskOff, 0, {}}, {kAskOn, 0, {}}, {kDo, 0, {}}},
         State::Yes,
         State::No},
        {"a storm of DO/DONT gets one answer per change, never more",
         {{kDo, 0, {{kWill, 0}}}, {kDont, 0, {{kWont, 0}}}, {kDont, 0, {}}, {kDo, 0, {{kWill, 0}}}, {kDo, 0, {}}},
         State::Yes,
         State::No},
    };
    for (const auto& c : cases) {
        // One object lives through all steps of a case, since each answer depends on the states
        // the earlier steps left. Neither predicate takes option 1, so echo is refused whichever
        // side is to do it.
        telnet::Options options(
            {[](std::uint8_t o) { return o == 0 || o == 44; }, [](std::uint8_t o) { return o == 0; }});
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            std::vector<Send> sent;
            if (step.verb == kAskOn || step.verb == kAskOff)
                options.AskUs(step.option, step.verb == kAskOn, sent);
            else
                options.Receive(step.verb, step.option, sent);
            EXPECT_EQ(sent, step.sent) << c.name << ", step " << i;
        }
        EXPECT_EQ(options.Us(c.steps.back().option), c.us) << c.name;
        EXPECT_EQ(options.Him(c.steps.back().option), c.him) << c.name;
    }
}
} // namespace
