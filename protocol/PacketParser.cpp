#include "protocol/PacketParser.h"

#include "protocol/PacketFrames.h"

namespace protocol {

// The parser's table. "Store" appends the byte at buf[length].
//
//   waiting for STX   02: length 0, store, expecting type        others: dropped
//   expecting type    store, expecting length
//   expecting length  store, remain = L; payload, or expecting end when L is 0; L above
//                     252 drops the packet (it would not fit buf) and waits for STX
//   payload           store; expecting end when remain reaches 0 (never examined, so STX
//                     and ETX values are data)
//   expecting end     store, waiting for STX; 03 completes the packet, any other byte
//                     drops it and is not taken as a new STX
std::span<const std::uint8_t> PacketParser::Step(std::uint8_t byte)
{
    switch (state) {
    case PKT_WAIT_STX:
        if (byte == STX) {
            length = 0;
            Store(byte);
            state = PKT_WAIT_TYPE;
        }
        return {};
    case PKT_WAIT_TYPE:
        Store(byte);
        state = PKT_WAIT_LENGTH;
        return {};
    case PKT_WAIT_LENGTH:
        if (byte > kMaxPacketPayload) {
            state = PKT_WAIT_STX;
            return {};
        }
        Store(byte);
        remain = byte;
        state = byte != 0 ? PKT_PAYLOAD : PKT_WAIT_ETX;
        return {};
    case PKT_PAYLOAD:
        Store(byte);
        if (--remain == 0)
            state = PKT_WAIT_ETX;
        return {};
    case PKT_WAIT_ETX:
        Store(byte);
        state = PKT_WAIT_STX;
        if (byte != ETX)
            return {};
        return {buf.data(), static_cast<size_t>(length)};
    default:
        state = PKT_WAIT_STX;
        return {};
    }
}

std::optional<LedCommand> LedCommandOf(std::span<const std::uint8_t> packet)
{
    // STX, type, length, led, state, ETX: the LED frame without its two address bytes.
    if (packet.size() < static_cast<size_t>(kLedFrameBytes - 2))
        return std::nullopt;
    return LedCommand{packet[3], packet[4]};
}

std::string_view ReceivedTextOf(std::span<const std::uint8_t> packet)
{
    if (packet.size() < 4)
        return {};
    // The payload lies between the length byte and the ETX.
    const auto payload = packet.subspan(3, packet.size() - 4);
    size_t n = 0;
    while (n < payload.size() && n < static_cast<size_t>(kMaxShownText) && payload[n] != 0x0D && payload[n] != 0x0A &&
           payload[n] != 0x00)
        ++n;
    return {reinterpret_cast<const char*>(payload.data()), n};
}

} // namespace protocol
