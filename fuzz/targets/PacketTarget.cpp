#include "fuzz/targets/PacketTarget.h"

#include "app/PacketFrames.h"
#include "app/PacketParser.h"
#include "fuzz/targets/FuzzCheck.h"
#include "fuzz/targets/PacketModel.h"

#include <algorithm>
#include <memory>

namespace {
void CheckReaders(std::span<const std::uint8_t> packet)
{
    const PacketEffect expected = EffectOf(packet);
    if (packet[1] == PKT_LED) {
        const auto command = LedCommandOf(packet);
        // Fewer than two payload bytes switch nothing.
        FUZZ_CHECK(command.has_value() == (packet.size() >= 6));
        if (command) {
            FUZZ_CHECK(command->led == packet[3] && command->state == packet[4]);
            const bool switches = command->led >= 1 && command->led <= 3;
            FUZZ_CHECK(switches == (expected.led != 0));
            FUZZ_CHECK(!switches || (command->state != 0) == expected.ledOn);
        }
    }
    if (packet[1] == PKT_TEXT) {
        const std::string_view text = ReceivedTextOf(packet);
        FUZZ_CHECK(text.size() <= static_cast<std::size_t>(kMaxShownText));
        FUZZ_CHECK(std::ranges::equal(text, expected.text,
                                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    }
}
} // namespace

int FuzzPacket(const std::uint8_t* data, std::size_t size)
{
    // Each input starts where the program starts.
    g_nPktState = PKT_WAIT_STX;
    g_nPktLen = 0;
    g_nPktRemain = 0;
    g_pktBuf.fill(0);

    PacketModel model;
    for (std::size_t i = 0; i < size; ++i) {
        const int result = AdvancePacketParser(data[i]);
        const int expected = model.Step(data[i]);

        FUZZ_CHECK(g_nPktState >= PKT_WAIT_STX && g_nPktState <= PKT_WAIT_ETX);
        FUZZ_CHECK(g_nPktLen >= 0 && g_nPktLen <= kPktBufSize);
        FUZZ_CHECK(g_nPktState == model.state());
        FUZZ_CHECK(result == expected);
        if (g_nPktState != PKT_WAIT_STX || result != 0) {
            FUZZ_CHECK(g_nPktLen == static_cast<int>(model.packet().size()));
            FUZZ_CHECK(std::ranges::equal(model.packet(), std::span(g_pktBuf).first(static_cast<std::size_t>(
                                                              std::clamp(g_nPktLen, 0, kPktBufSize)))));
        }
        if (result == 0)
            continue;

        FUZZ_CHECK(result >= 4 && result <= kPktBufSize);
        FUZZ_CHECK(g_pktBuf[0] == STX && result == g_pktBuf[2] + 4 &&
                   g_pktBuf[static_cast<std::size_t>(result - 1)] == ETX);
        // Exactly the packet's bytes, with nothing readable behind them.
        const auto length = static_cast<std::size_t>(std::clamp(result, 4, kPktBufSize));
        auto copy = std::make_unique<std::uint8_t[]>(length);
        std::copy_n(g_pktBuf.begin(), length, copy.get());
        CheckReaders({copy.get(), length});
    }
    return 0;
}
