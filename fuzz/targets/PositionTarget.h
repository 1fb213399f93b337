// Fuzz target: PositionOf, which names the position of a test packet's 19 payload bytes.
//
// Input: up to 19 bytes, a mask (missing bytes are 0), then optionally 4 bytes of a position
// p (little-endian). Two payloads are checked: the mask itself, and the payload of position
// p with the mask XORed into it (only when p is given), so that the fuzzer reaches payloads
// that are found as well as bytes no position yields. Checked: a position returned is below
// kSequenceCycle and TestPayloadAt gives back exactly the payload; with p given and a zero
// mask, the position is p modulo kSequenceCycle.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzPosition(const std::uint8_t* data, std::size_t size);
