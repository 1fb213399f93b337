// Fuzz target: CSLIP::DecodeByte over arbitrary bytes, from the decoder's start state.
//
// Every byte goes to the real decoder and to SlipModel. Checked after each byte: both agree
// on the result, the frame and the state; the decoder's state is one of the four, an
// escape is pending only inside a frame, the length stays within 0..128; a frame is
// delivered (WM_SLIP_FRAME to the owner, lParam g_slipBuf) exactly when DecodeByte returns
// non-zero, once, with 1..128 bytes, and the result is its length.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzSlip(const std::uint8_t* data, std::size_t size);
