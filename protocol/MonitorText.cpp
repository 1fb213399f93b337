#include "protocol/MonitorText.h"

#include <algorithm>

namespace protocol {

std::string HexText(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
        out += ' ';
    }
    return out;
}

std::string CharText(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes)
        if (b != 0)
            out += static_cast<char>(b);
    return out;
}

namespace {
// Keeps at most `limit` bytes: below it, append; otherwise bytes 1..limit-1 move down one
// place and the new byte lands at limit-1.
void StoreBounded(RxBuffer& buf, int& len, std::uint8_t byte, int limit)
{
    len = std::clamp(len, 0, kRxLineMax);
    if (len < limit) {
        buf[static_cast<size_t>(len++)] = byte;
        return;
    }
    std::copy(buf.begin() + 1, buf.begin() + limit, buf.begin());
    buf[static_cast<size_t>(limit - 1)] = byte;
    len = limit;
}
} // namespace

void StoreLineByte(RxBuffer& buf, int& len, std::uint8_t byte)
{
    StoreBounded(buf, len, byte, kRxLineMax);
}

void StoreHistoryByte(RxBuffer& buf, int& len, std::uint8_t byte)
{
    StoreBounded(buf, len, byte, kRxHistoryMax);
}

} // namespace protocol
