/*
 * Lays out outgoing packets byte by byte and turns them into what goes on the line. Each builder
 * opens with StartFrame, which needs the payload length before the payload is stored, then appends
 * the rest through Put and closes with ETX. PacketLineOf takes the finished frame and either
 * SLIP-encodes it whole or copies its packet part.
 */
#include "protocol/PacketFrames.h"

#include "protocol/SlipEncoder.h"

#include <algorithm>

namespace protocol {

namespace {
// The address bytes are the low 8 bits of the members, as they stand at sending time.
AddressedFrame StartFrame(int rpFlags, unsigned da, std::uint8_t type, std::uint8_t length)
{
    AddressedFrame f;
    f.bytes[0] = static_cast<std::uint8_t>(rpFlags & 0xFF);
    f.bytes[1] = static_cast<std::uint8_t>(da & 0xFF);
    f.bytes[2] = STX;
    f.bytes[3] = type;
    f.bytes[4] = length;
    f.length = 5;
    return f;
}

// Does no bounds check: the builders must stay within the buffer's 28 bytes.
void Put(AddressedFrame& f, std::uint8_t byte)
{
    f.bytes[static_cast<size_t>(f.length++)] = byte;
}
} // namespace

AddressedFrame BuildTextFrame(int rpFlags, unsigned da, std::string_view text)
{
    const size_t n = std::min(text.size(), static_cast<size_t>(kMaxTextBytes));
    // The 2 counts the CR and LF: "AB" gives length 4 and a 10-byte frame.
    AddressedFrame f = StartFrame(rpFlags, da, PKT_TEXT, static_cast<std::uint8_t>(n + 2));
    for (size_t i = 0; i < n; ++i)
        Put(f, static_cast<std::uint8_t>(text[i]));
    Put(f, 0x0D);
    Put(f, 0x0A);
    Put(f, ETX);
    return f;
}

AddressedFrame BuildLedFrame(int rpFlags, unsigned da, int led, int state)
{
    AddressedFrame f = StartFrame(rpFlags, da, PKT_LED, 2);
    Put(f, static_cast<std::uint8_t>(led));
    Put(f, static_cast<std::uint8_t>(state));
    Put(f, ETX);
    return f;
}

AddressedFrame BuildTestFrame(int rpFlags, unsigned da, std::span<const std::uint8_t, kTestRandomBytes> random)
{
    AddressedFrame f = StartFrame(rpFlags, da, PKT_TEST, kTestRandomBytes + 1);
    for (std::uint8_t b : random)
        Put(f, b);
    // An 8-bit accumulator over type, length and the random bytes (frame bytes 3..23).
    std::uint8_t sum = 0;
    for (int i = 3; i < f.length; ++i)
        sum = static_cast<std::uint8_t>(sum + f.bytes[static_cast<size_t>(i)]);
    // Appended after the loop so that the sum leaves itself out; the length byte, 19 + 1 = 20,
    // already counts it.
    Put(f, sum);
    Put(f, ETX);
    return f;
}

PacketLine PacketLineOf(const AddressedFrame& frame, bool master)
{
    PacketLine line;
    if (master) {
        line.length = EncodeSlipFrame(frame.Frame(), line.bytes);
    } else {
        const auto packet = frame.Packet();
        std::copy(packet.begin(), packet.end(), line.bytes.begin());
        line.length = static_cast<int>(packet.size());
    }
    return line;
}

} // namespace protocol
