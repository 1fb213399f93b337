// The receive side of radio packets: a parser as a pure step (a small state object, one
// received byte in, the packet that byte completed or nothing out) and the readers that
// take a complete packet apart. The dialog runs one process-wide parser (QuorvaneDlg.h);
// tests and fuzz targets drive their own.
//
// A packet runs from STX through type, length L and L payload bytes to the ETX; the
// payload is never examined, so STX and ETX values inside it are data. A byte other than
// ETX where the end is due drops the packet, and that byte is not taken as a new STX.
// There is no time-out: a packet cut short takes its missing bytes from what comes next.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace protocol {

enum PacketParserState {
    PKT_WAIT_STX = 0,
    PKT_WAIT_TYPE = 1,
    PKT_WAIT_LENGTH = 2,
    PKT_PAYLOAD = 3,
    PKT_WAIT_ETX = 4,
};

inline constexpr int kPktBufSize = 256;
// L + 4 bytes must fit g_pktBuf. A packet that announces more than 252 payload bytes is
// dropped at its length byte and the parser waits for the next STX.
inline constexpr int kMaxPacketPayload = kPktBufSize - 4;

struct PacketParser
{
    int state = PKT_WAIT_STX;
    int length = 0; // bytes of the packet under way stored in buf
    int remain = 0; // payload bytes still expected
    std::array<std::uint8_t, kPktBufSize> buf{};

    // Back to the state of a program start.
    void Reset() { *this = PacketParser{}; }
    // The packet (STX..ETX, L + 4 bytes) this byte completed, as a view of buf from index
    // 0, or an empty span. The parser is already back at waiting for STX when it returns.
    std::span<const std::uint8_t> Step(std::uint8_t byte);

private:
    void Store(std::uint8_t byte) { buf[static_cast<size_t>(length++)] = byte; }
};

struct LedCommand
{
    int led;   // 1, 2 or 3 switch an indicator; other numbers switch nothing
    int state; // non-zero on, 0 off
};

// The LED number and state of a complete PKT_LED packet (STX..ETX), or nothing when its
// payload holds fewer than two bytes: such a packet switches nothing.
std::optional<LedCommand> LedCommandOf(std::span<const std::uint8_t> packet);

// The text that a complete PKT_TEXT packet shows: its payload bytes up to the first CR,
// LF or zero byte, at most 100. Only the packet's own payload is read, never bytes beyond
// it, so a payload without CR or LF shows exactly its own bytes.
std::string_view ReceivedTextOf(std::span<const std::uint8_t> packet);
inline constexpr int kMaxShownText = 100;

} // namespace protocol
