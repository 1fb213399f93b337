// Reassembles bare radio packets from a slave's PC, one byte at a time.
#pragma once

#include "sim/RadioPacket.h"

#include <array>
#include <cstdint>
#include <span>

namespace sim {

class PacketParser
{
public:
    enum class State { WaitStx, Type, Length, Payload, End };

    // Takes one byte; true when it was the ETX of a packet, which Packet() then holds. Bytes
    // outside a packet are dropped until an STX; the payload is counted by the length byte, so
    // STX and ETX values inside it are data. A byte other than ETX where the ETX is due drops
    // the packet (that byte is not taken as a new STX).
    bool Feed(std::uint8_t byte);
    std::span<const std::uint8_t> Packet() const { return {m_buf.data(), m_len}; }

    bool BetweenPackets() const { return m_state == State::WaitStx; }
    void Reset();

private:
    State m_state = State::WaitStx;
    std::size_t m_len = 0;
    std::size_t m_remain = 0;
    std::array<std::uint8_t, 255 + 4> m_buf{};
};

} // namespace sim
