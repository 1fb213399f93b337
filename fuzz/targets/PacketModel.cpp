/*
 * Assembles a packet one byte at a time and then works out what a finished one does. Step gives a
 * non-zero length only on the closing byte; the bytes stay in m_packet until the next STX or Reset
 * overwrites them. EffectOf returns its text as a view into the packet it was given, so the effect
 * must be used before that.
 */
#include "fuzz/targets/PacketModel.h"

namespace {
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr int kMaxPayload = 252;
} // namespace

int PacketModel::Step(std::uint8_t byte)
{
    switch (m_state) {
    case WaitStx:
        if (byte == kStx) {
            m_packet.assign(1, byte);
            m_state = WaitType;
        }
        return 0;
    case WaitType:
        m_packet.push_back(byte);
        m_state = WaitLength;
        return 0;
    case WaitLength:
        if (byte > kMaxPayload) {
            m_state = WaitStx;
            return 0;
        }
        m_packet.push_back(byte);
        m_remain = byte;
        m_state = byte == 0 ? WaitEtx : Payload;
        return 0;
    case Payload:
        m_packet.push_back(byte);
        if (--m_remain == 0)
            m_state = WaitEtx;
        return 0;
    case WaitEtx:
        m_packet.push_back(byte);
        m_state = WaitStx;
        return byte == kEtx ? static_cast<int>(m_packet.size()) : 0;
    }
    return 0;
}

PacketEffect EffectOf(std::span<const std::uint8_t> packet)
{
    PacketEffect effect;
    // Without this guard the subtraction below would wrap round to a huge unsigned length.
    if (packet.size() < 4)
        return effect;
    // The 4 are STX, type, length and end byte, so a 6-byte packet has 2 payload bytes, at offsets
    // 3 and 4.
    const std::size_t payloadLength = packet.size() - 4;
    const auto payload = packet.subspan(3, payloadLength);
    switch (packet[1]) {
    case 0x15:
        if (payloadLength >= 2 && payload[0] >= 1 && payload[0] <= 3) {
            effect.led = payload[0];
            effect.ledOn = payload[1] != 0;
        }
        break;
    case 0x16: {
        effect.hasText = true;
        std::size_t n = 0;
        while (n < payload.size() && n < 100 && payload[n] != 0x0D && payload[n] != 0x0A && payload[n] != 0x00)
            ++n;
        effect.text = payload.first(n);
        break;
    }
    default:
        break;
    }
    return effect;
}
