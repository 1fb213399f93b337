// How a simulated module takes apart the bytes from its PC: setting lines, SLIP frames of a
// master station, bare packets of a slave, and everything that is to be dropped.
#if defined(QUORVANE_HAVE_SIM)

#include "sim/PcDecoder.h"
#include "tests/support/sim_support.h"

#include <gtest/gtest.h>
#include <random>

using namespace sim;
using simtest::Bytes;
using simtest::bytes;
using simtest::hex;

namespace {

// Each message as "L:text", "F:hex" or "P:hex", in order.
std::vector<std::string> decode(PcDecoder& d, const Bytes& in)
{
    std::vector<std::string> out;
    for (std::uint8_t b : in) {
        if (auto m = d.Feed(b)) {
            switch (m->kind) {
            case PcMessage::Kind::SettingLine:
                out.push_back("L:" + simtest::text(m->bytes));
                break;
            case PcMessage::Kind::Frame:
                out.push_back("F:" + hex(m->bytes));
                break;
            case PcMessage::Kind::Packet:
                out.push_back("P:" + hex(m->bytes));
                break;
            }
        }
    }
    return out;
}

std::vector<std::string> slipFrames(const Bytes& in)
{
    SlipDecoder d;
    std::vector<std::string> out;
    for (std::uint8_t b : in) {
        if (d.Feed(b)) {
            out.push_back(hex(Bytes(d.Frame().begin(), d.Frame().end())));
        }
    }
    return out;
}

std::vector<std::string> decode(Role role, const Bytes& in)
{
    PcDecoder d(role);
    return decode(d, in);
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

using V = std::vector<std::string>;

} // namespace

TEST(SimLineCollector, EndsAtCarriageReturnIgnoresLineFeedAndDropsOverlongLines)
{
    LineCollector c;
    for (std::uint8_t b : bytes("$I\nD0")) {
        EXPECT_EQ(c.Feed(b), LineCollector::Status::Collecting);
    }
    EXPECT_EQ(c.Feed('\r'), LineCollector::Status::Complete);
    EXPECT_EQ(simtest::text(Bytes(c.Line().begin(), c.Line().end())), "$ID0");

    std::string longLine(LineCollector::kMaxLine + 1, 'A');
    for (char ch : longLine) {
        c.Feed(static_cast<std::uint8_t>(ch));
    }
    EXPECT_EQ(c.Feed('\r'), LineCollector::Status::Dropped);
    c.Feed('$');
    EXPECT_EQ(c.Feed('\r'), LineCollector::Status::Complete);
    EXPECT_EQ(c.Line().size(), 1u);
}

TEST(SimSlip, EncoderStuffsEndAndEscape)
{
    EXPECT_EQ(hex(SlipEncode(Bytes{0x01, 0xC0, 0xDB, 0x02})), "C0 01 DB DC DB DD 02 C0");
    EXPECT_EQ(hex(SlipEncode(Bytes{})), "C0 C0");
}

TEST(SimSlip, DecoderTable)
{
    struct Case
    {
        Bytes in;
        V frames;
    };
    Bytes max(SlipDecoder::kMaxFrame, 0x41);
    Bytes over(SlipDecoder::kMaxFrame + 1, 0x41);
    const Case cases[] = {
        {{0xC0, 0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0x02, 0xC0}, {"01 C0 DB 02"}},
        {{0xC0, 0xDB, 0xDC, 0x41, 0xC0}, {"C0 41"}},
        {{0xC0, 0xC0}, {}},
        {{0x41, 0x42, 0xC0, 0x43, 0xC0}, {"43"}},                   // bytes before the first END
        {{0xC0, 0x41, 0xC0, 0x42, 0xC0}, {"41", "42"}},             // one END closes and opens
        {{0xC0, 0x41, 0xDB, 0x41, 0x42, 0xC0, 0x43, 0xC0}, {"43"}}, // bad escape
        {{0xC0, 0x41, 0xDB, 0xC0, 0x42, 0xC0}, {"42"}},             // ESC END reopens
        {cat({{0xC0}, max, {0xC0}}), {hex(max)}},
        {cat({{0xC0}, over, {0xC0, 0x66, 0xC0}}), {"66"}}, // too long
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slipFrames(c.in), c.frames) << hex(c.in);
    }
}

TEST(SimPacketParser, BarePacketTable)
{
    struct Case
    {
        Bytes in;
        V packets;
    };
    const Case cases[] = {
        {{0x55, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03}, {"P:02 15 02 01 01 03"}},
        {{0x02, 0x15, 0x02, 0x02, 0x03, 0x03}, {"P:02 15 02 02 03 03"}}, // ETX value as payload
        {{0x02, 0x20, 0x00, 0x03}, {"P:02 20 00 03"}},
        {{0x02, 0x15, 0x02, 0x01, 0x01, 0x00, 0x02, 0x16, 0x00, 0x03}, {"P:02 16 00 03"}}, // wrong ETX
        {{0x02, 0x15, 0x02, 0x01, 0x01, 0x02, 0x20, 0x00, 0x03}, {}},                      // the bad ETX is no STX
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(Role::Slave, c.in), c.packets) << hex(c.in);
    }
    Bytes longest = MakePacket(0x16, Bytes(255, 0xEE));
    EXPECT_EQ(decode(Role::Slave, longest), V{"P:" + hex(longest)});
}

TEST(SimPcDecoder, SettingLinesStartOnlyBetweenPacketsOrFrames)
{
    struct Case
    {
        Role role;
        Bytes in;
        V out;
    };
    const Case cases[] = {
        {Role::Slave, bytes("$?\r"), {"L:$?"}},
        {Role::Slave, bytes("$I\nD010\r"), {"L:$ID010"}},
        {Role::Slave, cat({{0x02, 0x15, 0x02, 0x01, 0x01, 0x03}, bytes("$?\r")}), {"P:02 15 02 01 01 03", "L:$?"}},
        // '$' inside a payload is data, and so is everything after it up to the length.
        {Role::Slave, cat({{0x02, 0x16, 0x03}, bytes("$?\r"), {0x03}}), {"P:02 16 03 24 3F 0D 03"}},
        {Role::Master, bytes("$?\r"), {"L:$?"}},
        // Right after the END that closed a frame, a line may begin.
        {Role::Master,
         cat({{0xC0, 0x00, 0xFF, 0x02, 0x20, 0x00, 0x03, 0xC0}, bytes("$?\r")}),
         {"F:00 FF 02 20 00 03", "L:$?"}},
        // After an opening END the '$' is the frame's first byte (RP flags 0x24).
        {Role::Master, cat({{0xC0}, bytes("$?\r"), {0xC0}}), {"F:24 3F 0D"}},
        // A frame after a line needs its own opening END, as the tool always sends.
        {Role::Master, cat({bytes("$?\r"), {0xC0, 0x41, 0xC0}}), {"L:$?", "F:41"}},
        // An over-long line is dropped up to its CR; the next line is read.
        {Role::Slave, cat({bytes("$" + std::string(40, 'x') + "\r"), bytes("$?\r")}), {"L:$?"}},
        {Role::Master, cat({bytes("$" + std::string(40, 'x') + "\r"), bytes("$?\r")}), {"L:$?"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.role, c.in), c.out) << (c.role == Role::Master ? "master " : "slave ") << hex(c.in);
    }
}

TEST(SimPcDecoder, ChangeOfRoleDropsWhatWasUnderWay)
{
    PcDecoder d(Role::Slave);
    decode(d, {0x02, 0x15, 0x02});
    d.SetRole(Role::Master);
    EXPECT_EQ(decode(d, bytes("$?\r")), V{"L:$?"});
}

TEST(SimPcDecoder, RandomBytesThenResynchronisingBytesLeaveItAnswering)
{
    // 260 filler bytes end any packet (at most 259 bytes), frame (at most 128) or line, and a
    // CR ends a line; after them a setting line is read in either role.
    Bytes resync(260, 0x00);
    resync.push_back('\r');
    std::mt19937 rng(7);
    for (Role role : {Role::Slave, Role::Master}) {
        for (int run = 0; run < 50; ++run) {
            PcDecoder d(role);
            Bytes junk(1 + rng() % 600);
            for (auto& b : junk) {
                b = static_cast<std::uint8_t>(rng());
            }
            decode(d, junk);
            decode(d, resync);
            EXPECT_EQ(decode(d, bytes("$?\r")), V{"L:$?"}) << hex(junk);
        }
    }
}

#endif
