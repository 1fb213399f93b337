// The SLIP decoder (RFC 1055) as a pure step: a small state object, one received byte in,
// the frame that byte completed (or nothing) out. It knows no window and no port, so a test
// or a fuzz target drives its own decoder; CSLIP::DecodeByte runs the process-wide one and
// hands each frame to the owner window.
//
// Frames are delivered only at their closing END, with 1 to 128 bytes after unescaping; a
// run of ENDs is one delimiter, one END between two frames closes the first and opens the
// second, and a frame with a bad escape or more than 128 bytes is dropped up to the next
// END. The state table is in SlipDecoder.cpp, beside the step.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace protocol {

// SLIP bytes (RFC 1055 names).
inline constexpr std::uint8_t kSlipEnd = 0xC0;    // frame delimiter
inline constexpr std::uint8_t kSlipEsc = 0xDB;    // the next byte stands for a data byte
inline constexpr std::uint8_t kSlipEscEnd = 0xDC; // after ESC: the data byte 0xC0
inline constexpr std::uint8_t kSlipEscEsc = 0xDD; // after ESC: the data byte 0xDB

// The largest frame the decoder takes, in bytes after unescaping.
inline constexpr int kSlipMaxFrame = 128;

// Decoder states.
inline constexpr int SLIP_HUNT = 0;  // outside any frame: bytes are discarded until an END
inline constexpr int SLIP_START = 1; // an END was taken; no payload byte yet
inline constexpr int SLIP_DATA = 2;  // payload bytes are being collected
inline constexpr int SLIP_DONE = 3;  // a frame was just delivered; its END also opens the next

struct SlipDecoder
{
    int state = SLIP_HUNT;
    int escape = 0; // an ESC was taken; only ever set in SLIP_DATA
    int length = 0; // bytes held in frame
    std::array<std::uint8_t, kSlipMaxFrame> frame{};

    // Back to the state of a program start.
    void Reset() { *this = SlipDecoder{}; }
    // The frame this byte completed, as a view of frame (valid until the next byte starts
    // a new one), or an empty span: a frame is never empty.
    std::span<const std::uint8_t> Step(std::uint8_t byte);

private:
    void Store(std::uint8_t byte);
};

} // namespace protocol
