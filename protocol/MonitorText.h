// How the raw-data panes render bytes, and the receive buffer's two filling rules.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace protocol {

// Each byte as two upper-case hexadecimal digits and one blank ("%c%c "): 02 16 00 03
// gives "02 16 00 03 ", a blank before the line's end included.
std::string HexText(std::span<const std::uint8_t> bytes);
// Each byte as one character ("%c"); a zero byte adds nothing, as an empty formatted
// string would.
std::string CharText(std::span<const std::uint8_t> bytes);

// The receive buffer: in setting mode the line being assembled (200 bytes at most), in
// the other modes the history of bytes since the last hexadecimal dump (100 at most).
inline constexpr int kRxLineMax = 200;
inline constexpr int kRxHistoryMax = 100;
using RxBuffer = std::array<std::uint8_t, kRxLineMax>;

// The receive buffer and its fill count, as one object with one reset.
struct ReceiveBuffer
{
    RxBuffer bytes{};
    int length = 0;

    // Back to the state of a program start.
    void Reset() { *this = ReceiveBuffer{}; }
};

// Setting mode: append; a full line drops its oldest byte and keeps the last 200.
void StoreLineByte(RxBuffer& buf, int& len, std::uint8_t byte);
// Other modes: append; once 100 bytes are held the buffer keeps bytes 1..99 and the new
// one, so the oldest byte and anything from index 100 on (left from a setting-mode line)
// are dropped.
void StoreHistoryByte(RxBuffer& buf, int& len, std::uint8_t byte);

} // namespace protocol
