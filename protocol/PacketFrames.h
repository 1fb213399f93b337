// Radio packets and the addressed frames that carry them, as built by the senders.
//
//   RadioPacket     STX 0x02 | type | length L | L payload bytes | ETX 0x03      L + 4 bytes
//   AddressedFrame  RP flags | DA | RadioPacket                                   L + 6 bytes
//
// Master mode sends the whole addressed frame as one SLIP frame; Slave mode sends only
// the packet (frame bytes 2 on). Packets carry no checksum and no escaping: the receiver
// counts the payload by the length byte, so 0x02 and 0x03 are ordinary payload values.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace protocol {

inline constexpr std::uint8_t STX = 0x02;
inline constexpr std::uint8_t ETX = 0x03;
inline constexpr std::uint8_t PKT_LED = 0x15;
inline constexpr std::uint8_t PKT_TEXT = 0x16;
inline constexpr std::uint8_t PKT_TEST = 0x20;

// The text edit takes at most 20 bytes of CP949 text (10 Hangul syllables).
inline constexpr int kMaxTextBytes = 20;
inline constexpr int kTestRandomBytes = 19;
inline constexpr int kTestFrameBytes = 26;
inline constexpr int kLedFrameBytes = 8;
// The shortest addressed frame: RP flags, DA and a packet with an empty payload (STX, type,
// length 0, ETX). A received SLIP frame shorter than this carries no packet and is passed
// over, and the received pane shows its byte history only after a frame or packet of at
// least this length.
inline constexpr int kMinFrameBytes = 2 + 4;

// One addressed frame in a fixed buffer; the largest is a 20-byte text: 28 bytes.
struct AddressedFrame
{
    std::array<std::uint8_t, kMaxTextBytes + 8> bytes{};
    int length = 0;

    std::span<const std::uint8_t> Frame() const { return {bytes.data(), static_cast<size_t>(length)}; }
    // The radio packet alone, as Slave mode sends it.
    std::span<const std::uint8_t> Packet() const { return Frame().subspan(2); }
};

// [RP] [DA] 02 16 n+2 text... 0D 0A 03. A text longer than 20 bytes, which the edit's
// limit keeps from happening, is cut to its first 20 bytes so the frame stays bounded.
AddressedFrame BuildTextFrame(int rpFlags, unsigned da, std::string_view text);
// [RP] [DA] 02 15 02 led state 03.
AddressedFrame BuildLedFrame(int rpFlags, unsigned da, int led, int state);
// [RP] [DA] 02 20 14, the 19 random bytes, the checksum (sum of packet bytes 1..21,
// modulo 256), 03: 26 bytes.
AddressedFrame BuildTestFrame(int rpFlags, unsigned da, std::span<const std::uint8_t, kTestRandomBytes> random);

// What goes on the line for one packet: the send rule of the dialog and the command-line
// tool. Master mode: the whole addressed frame (RP flags, DA and the packet) as one SLIP
// frame; Slave mode: the bare packet. At most 2 + 2 * 28 bytes, every frame byte escaped.
struct PacketLine
{
    std::array<std::uint8_t, 2 + 2 * (kMaxTextBytes + 8)> bytes{};
    int length = 0;

    std::span<const std::uint8_t> View() const { return {bytes.data(), static_cast<size_t>(length)}; }
};
PacketLine PacketLineOf(const AddressedFrame& frame, bool master);

} // namespace protocol
