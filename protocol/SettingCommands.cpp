/*
 * Builds the setting command lines as small byte buffers with a length. Each public function
 * supplies only letters and digits, and all of them end in Line(), directly or through
 * ThreeDigitLine(), which packs the bytes.
 */
#include "protocol/SettingCommands.h"

#include <initializer_list>

namespace protocol {

namespace {
CommandLine Line(std::initializer_list<int> bytes)
{
    CommandLine line;
    // A list may hold at most 7 bytes, the size of the array; the three-digit commands use all 7.
    for (int b : bytes)
        line.bytes[static_cast<size_t>(line.length++)] = static_cast<std::uint8_t>(b & 0xFF);
    return line;
}

// Small values keep their leading zeros: IdLine(7) gives "$ID007" and CR.
CommandLine ThreeDigitLine(char a, char b, unsigned v)
{
    return Line({'$', a, b, static_cast<int>(v / 100 + 0x30), static_cast<int>((v % 100) / 10 + 0x30),
                 static_cast<int>(v % 10 + 0x30), '\r'});
}
} // namespace

CommandLine ReadRequestLine()
{
    return Line({'$', '?', '\r'});
}
CommandLine IdLine(unsigned id)
{
    return ThreeDigitLine('I', 'D', id);
}
CommandLine DaLine(unsigned da)
{
    return ThreeDigitLine('D', 'A', da);
}
CommandLine RpLine(int rpFlags)
{
    return ThreeDigitLine('R', 'P', static_cast<unsigned>(rpFlags));
}

CommandLine ChannelLine(int channel)
{
    return Line({'$', 'C', 'H', channel / 10 + 0x30, channel % 10 + 0x30, '\r'});
}

CommandLine SpeedLine(int rate, int parity)
{
    const int letter = parity == 0 ? 'N' : parity == 1 ? 'O' : 'E';
    return Line({'$', 'S', 'P', 0x31 + rate, letter, '\r'});
}

int RpFlagsFromBits(std::span<const int, 8> bits)
{
    int flags = 0;
    // Boxes 0 and 7 set give 0x80 | 0x01 = 0x81.
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] != 0)
            flags |= 0x80 >> i;
    return flags;
}

} // namespace protocol
