// SLIP framing (RFC 1055) between a master station and its PC.
//
// END 0xC0 delimits frames; inside a frame the data byte 0xC0 travels as ESC ESC_END
// (0xDB 0xDC) and 0xDB as ESC ESC_ESC (0xDB 0xDD). Frames hold 1..128 data bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim {

inline constexpr std::uint8_t kSlipEnd = 0xC0;
inline constexpr std::uint8_t kSlipEsc = 0xDB;
inline constexpr std::uint8_t kSlipEscEnd = 0xDC;
inline constexpr std::uint8_t kSlipEscEsc = 0xDD;

// END, the stuffed data, END: the form the tool sends and expects.
std::vector<std::uint8_t> SlipEncode(std::span<const std::uint8_t> data);

class SlipDecoder
{
public:
    static constexpr std::size_t kMaxFrame = 128;

    // Hunt: outside a frame, bytes are dropped until an END. Start: an END was taken. Data:
    // collecting. Done: a frame was just delivered; its END also opens the next frame.
    enum class State { Hunt, Start, Data, Done };

    // Takes one byte; true when it completed a frame, which Frame() then holds. A bad escape
    // (ESC followed by anything but ESC_END, ESC_ESC or END) or a 129th data byte drops the
    // frame and hunts for the next END; ESC END drops the frame and opens a new one.
    bool Feed(std::uint8_t byte);
    std::span<const std::uint8_t> Frame() const { return {m_buf.data(), m_len}; }

    State GetState() const { return m_state; }
    // Between frames: a byte here does not belong to a frame the PC has opened.
    bool BetweenFrames() const { return m_state == State::Hunt || m_state == State::Done; }
    void Reset();

private:
    void Store(std::uint8_t byte);

    State m_state = State::Hunt;
    bool m_escaped = false;
    std::size_t m_len = 0;
    std::array<std::uint8_t, kMaxFrame> m_buf{};
};

} // namespace sim
