// The setting command lines that go from the PC to a module: plain ASCII, each beginning
// with '$' and ending with one CR (no LF), written unframed in one write.
//
//   read request  $ ? CR                      ID  $ I D h t u CR    DA  $ D A h t u CR
//   RP            $ R P h t u CR              CH  $ C H t u CR      SP  $ S P speed parity CR
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace protocol {

struct CommandLine
{
    std::array<std::uint8_t, 7> bytes{};
    int length = 0;

    std::span<const std::uint8_t> View() const { return {bytes.data(), static_cast<size_t>(length)}; }
};

CommandLine ReadRequestLine();
// Three digits of an unsigned value: v / 100, (v % 100) / 10, v % 10, each + '0', low 8
// bits of the sum (a value above 999 gives a first "digit" past '9', as the module sees it).
CommandLine IdLine(unsigned id);
CommandLine DaLine(unsigned da);
CommandLine RpLine(int rpFlags);
// Two digits of the signed channel index, truncating division.
CommandLine ChannelLine(int channel);
// '1' + rate index, then 'N' for parity index 0, 'O' for 1, 'E' for anything else.
CommandLine SpeedLine(int rate, int parity);

// The repeater-flags byte from the eight check boxes D/U, R7..R1: box i sets bit 7 - i.
int RpFlagsFromBits(std::span<const int, 8> bits);

} // namespace protocol
