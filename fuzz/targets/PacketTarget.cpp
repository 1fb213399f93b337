#include "fuzz/targets/PacketTarget.h"

#include "fuzz/targets/FuzzCheck.h"
#include "fuzz/targets/PacketModel.h"
#include "protocol/PacketFrames.h"
#include "protocol/PacketParser.h"

#include <algorithm>
#include <array>
#include <memory>

using namespace protocol;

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
    // Each input starts where the program starts. Both live across inputs so that the
    // model's buffer is allocated once. The parser is on the heap: this file is built without
    // the sanitizers, and AddressSanitizer puts its redzones around heap blocks whoever
    // allocates them, so a step that writes past its own buffer is still caught.
    static const std::unique_ptr<PacketParser> ownParser = std::make_unique<PacketParser>();
    PacketParser& parser = *ownParser;
    static PacketModel model;
    parser.Reset();
    model.Reset();

    for (std::size_t i = 0; i < size; ++i) {
        const int lengthBefore = parser.length;
        const std::span<const std::uint8_t> packet = parser.Step(data[i]);
        const int result = static_cast<int>(packet.size());
        const int expected = model.Step(data[i]);

        FUZZ_CHECK(parser.state >= PKT_WAIT_STX && parser.state <= PKT_WAIT_ETX);
        FUZZ_CHECK(parser.length >= 0 && parser.length <= kPktBufSize);
        FUZZ_CHECK(parser.state == model.state());
        FUZZ_CHECK(result == expected);
        if (parser.state != PKT_WAIT_STX || result != 0) {
            FUZZ_CHECK(parser.length == static_cast<int>(model.packet().size()));
            // A stored byte is the model's; bytes stored earlier are compared at each
            // complete packet.
            if (parser.length == lengthBefore + 1 && parser.length == static_cast<int>(model.packet().size()))
                FUZZ_CHECK(parser.buf[static_cast<std::size_t>(parser.length - 1)] == model.packet().back());
        }
        if (result == 0)
            continue;

        FUZZ_CHECK(result >= 4 && result <= kPktBufSize);
        FUZZ_CHECK(packet.data() == parser.buf.data());
        FUZZ_CHECK(std::ranges::equal(packet, model.packet()));
        FUZZ_CHECK(packet[0] == STX && result == packet[2] + 4 && packet.back() == ETX);
        // The readers get exactly the packet's bytes, in a heap block of that size, so that a
        // read past its end meets a redzone. One block per length, made once: an allocation
        // for every packet cost more than the step.
        static std::array<std::unique_ptr<std::uint8_t[]>, kPktBufSize + 1> copies;
        const auto length = static_cast<std::size_t>(std::clamp(result, 4, kPktBufSize));
        auto& copy = copies[length];
        if (!copy)
            copy = std::make_unique<std::uint8_t[]>(length);
        std::copy_n(packet.begin(), length, copy.get());
        CheckReaders({copy.get(), length});
    }
    return 0;
}
