// Fuzz target: the radio-packet parser's step (PacketParser::Step) over arbitrary bytes,
// from its start state, and the readers that the dispatcher applies to each complete packet.
//
// Every byte goes to the real parser and to PacketModel. Checked after each byte: both
// agree on the result, the state, the fill count and each stored byte; the parser's state
// is one of the five and its fill count stays within its buffer; a complete packet is L + 4
// bytes, a view of the parser's buffer from its start (STX at 0, length byte L at 2, ETX at
// L + 3) holding the model's bytes. Each complete packet is then copied into a
// buffer of exactly its size, so that a reader reaching beyond it is caught by
// AddressSanitizer, and LedCommandOf and ReceivedTextOf must give what the model says.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzPacket(const std::uint8_t* data, std::size_t size);
