// The sending half of SLIP (RFC 1055): a block of data bytes as one frame on the line,
// END, the data with 0xC0 as ESC ESC_END and 0xDB as ESC ESC_ESC, END. The receiving half
// is protocol/SlipDecoder.h, where the byte values are named.
#pragma once

#include <cstdint>
#include <span>

namespace protocol {

// The escaped form of one data byte in out: 1 byte, or 2 for END and ESC. Returns the count.
int StuffSlipByte(std::uint8_t byte, std::span<std::uint8_t, 2> out);
// Bytes on the line for a frame of these data bytes: 2 + n + the number of 0xC0 and 0xDB.
int SlipFrameLength(std::span<const std::uint8_t> data);
// The frame in out, from index 0; its length, or 0 (out untouched) when out is shorter than
// SlipFrameLength(data): a frame cut off would run into the next one on the line.
int EncodeSlipFrame(std::span<const std::uint8_t> data, std::span<std::uint8_t> out);

} // namespace protocol
