/*
 * Assembles packets byte by byte into a global buffer and reads the LED command or the text out of
 * a finished one. State, length and remaining count live in globals between calls, so all bytes
 * must come from one stream, in order. The next STX accepted as a start overwrites the buffer, so
 * a packet must be used or copied before then.
 */
#include "app/PacketParser.h"

#include "app/PacketFrames.h"

int g_nPktState = PKT_WAIT_STX;
int g_nPktLen = 0;
int g_nPktRemain = 0;
std::array<std::uint8_t, kPktBufSize> g_pktBuf{};

namespace {
void Store(std::uint8_t byte)
{
    g_pktBuf[static_cast<size_t>(g_nPktLen++)] = byte;
}
} // namespace

int AdvancePacketParser(std::uint8_t byte)
{
    switch (g_nPktState) {
    case PKT_WAIT_STX:
        if (byte == STX) {
            g_nPktLen = 0;
            Store(byte);
            g_nPktState = PKT_WAIT_TYPE;
        }
        return 0;
    case PKT_WAIT_TYPE:
        Store(byte);
        g_nPktState = PKT_WAIT_LENGTH;
        return 0;
    case PKT_WAIT_LENGTH:
        // Checked before any payload is stored: 252 + 4 bytes fill the 256-byte buffer exactly.
        if (byte > kMaxPacketPayload) {
            g_nPktState = PKT_WAIT_STX;
            return 0;
        }
        Store(byte);
        g_nPktRemain = byte;
        // A zero length skips the payload state, where the countdown would step from 0 to -1 and
        // miss its end.
        g_nPktState = byte != 0 ? PKT_PAYLOAD : PKT_WAIT_ETX;
        return 0;
    case PKT_PAYLOAD:
        Store(byte);
        if (--g_nPktRemain == 0)
            g_nPktState = PKT_WAIT_ETX;
        return 0;
    case PKT_WAIT_ETX:
        Store(byte);
        g_nPktState = PKT_WAIT_STX;
        return byte == ETX ? g_nPktLen : 0;
    default:
        g_nPktState = PKT_WAIT_STX;
        return 0;
    }
}

std::optional<LedCommand> LedCommandOf(std::span<const std::uint8_t> packet)
{
    // STX, type, length, led, state, ETX: six bytes at least.
    if (packet.size() < 6)
        return std::nullopt;
    return LedCommand{packet[3], packet[4]};
}

std::string_view ReceivedTextOf(std::span<const std::uint8_t> packet)
{
    // Below four bytes, the unsigned size() - 4 would wrap round.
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
