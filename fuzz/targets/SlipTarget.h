// Fuzz target: the SLIP decoder's step (SlipDecoder::Step) over arbitrary bytes, from the
// decoder's start state.
//
// Every byte goes to the real decoder and to SlipModel. Checked after each byte: both agree
// on the state, the pending escape, the length and each stored byte; the decoder's state is
// one of the four, an escape is pending only inside a frame, the length stays within
// 0..128; a frame comes out exactly when the model delivers one, with 1..128 bytes, as a
// view of the decoder's own buffer from its start, holding the model's bytes. That
// DecodeByte hands such a frame to the owner window with WM_SLIP_FRAME is the dialog
// target's part.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzSlip(const std::uint8_t* data, std::size_t size);
