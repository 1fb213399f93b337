// The receive side of radio packets: a parser fed one byte at a time, with one
// process-wide state (all zero at program start, never reset by a mode change or by
// closing the port), and the readers that take a complete packet apart.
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

extern int g_nPktState;
extern int g_nPktLen;
extern int g_nPktRemain;
extern std::array<std::uint8_t, kPktBufSize> g_pktBuf;

// Advances the parser by one byte. When the byte is the ETX that completes a packet, the
// parser is already back at waiting for STX, the packet stands in g_pktBuf from index 0,
// and the result is its length L + 4. Otherwise the result is 0.
int AdvancePacketParser(std::uint8_t byte);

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
