/*
 * Encodes data as one SLIP frame in two passes: the first measures the escaped length, the second
 * writes only if all of it fits.
 */
#include "protocol/SlipEncoder.h"

#include "protocol/SlipDecoder.h"

namespace protocol {

int StuffSlipByte(std::uint8_t byte, std::span<std::uint8_t, 2> out)
{
    if (byte == kSlipEnd || byte == kSlipEsc) {
        out[0] = kSlipEsc;
        out[1] = byte == kSlipEnd ? kSlipEscEnd : kSlipEscEsc;
        return 2;
    }
    out[0] = byte;
    return 1;
}

int SlipFrameLength(std::span<const std::uint8_t> data)
{
    int length = 2;
    for (std::uint8_t b : data)
        length += (b == kSlipEnd || b == kSlipEsc) ? 2 : 1;
    return length;
}

int EncodeSlipFrame(std::span<const std::uint8_t> data, std::span<std::uint8_t> out)
{
    // Data C0 41 needs 5 bytes: C0 DB DC 41 C0.
    const int length = SlipFrameLength(data);
    if (length > static_cast<int>(out.size()))
        return 0;
    std::size_t at = 0;
    out[at++] = kSlipEnd;
    // first<2>() needs two free bytes even for a plain byte; the place kept for the closing END
    // guarantees them.
    for (std::uint8_t b : data)
        at += static_cast<std::size_t>(StuffSlipByte(b, out.subspan(at).first<2>()));
    out[at++] = kSlipEnd;
    return length;
}

} // namespace protocol
