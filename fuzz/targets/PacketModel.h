// A second radio-packet parser for the fuzz targets to compare the real one with: the
// parser's table written out once more over an owned byte vector.
//
//   waiting for STX   02 starts a packet (stored); other bytes dropped
//   type              stored
//   length L          L > 252 drops the packet (it would not fit 256 bytes); else stored,
//                     then L payload bytes, or the end at once when L is 0
//   payload           stored, never examined
//   end               stored; 03 completes the packet (result L + 4), anything else drops it
//                     and is not taken as a new STX
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class PacketModel
{
public:
    // Numbered as the real parser's states.
    enum State { WaitStx = 0, WaitType = 1, WaitLength = 2, Payload = 3, WaitEtx = 4 };

    // The length of the packet this byte completes (packet() then holds it), else 0.
    int Step(std::uint8_t byte);
    // Back to the start state; the packet's storage is kept for the next input.
    void Reset()
    {
        m_state = WaitStx;
        m_remain = 0;
        m_packet.clear();
    }

    State state() const { return m_state; }
    // The packet under way from its STX, or the one just completed.
    std::span<const std::uint8_t> packet() const { return m_packet; }

private:
    State m_state = WaitStx;
    int m_remain = 0;
    std::vector<std::uint8_t> m_packet;
};

// What a complete packet does to the dialog, by the rules the dispatcher follows: the LED
// number and state of a PKT_LED packet with at least two payload bytes, and the text of a
// PKT_TEXT packet (its payload up to the first CR, LF or zero byte, at most 100 bytes).
struct PacketEffect
{
    int led = 0; // 1..3 when an indicator switches, else 0
    bool ledOn = false;
    bool hasText = false;
    std::span<const std::uint8_t> text; // within the packet given to EffectOf
};
PacketEffect EffectOf(std::span<const std::uint8_t> packet);
