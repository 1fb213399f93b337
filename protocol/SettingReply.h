// The reply lines that a module sends in setting mode, as one pure function: what an
// assembled line (CR and LF already removed) means, or that it means nothing.
//
//   length 5   % S P d p     d '1'..'6', p 'N' 'O' 'E'       module UART speed and parity
//   length 5   % C H a b     a '0'..'1', b '0'..'9'          channel 0..19
//   length 6   % I D h t u   h '0'..'2', t u '0'..'9', <= 255  module ID
//   length 6   % D A h t u   as ID                           destination address
//   length 6   % R P h t u   as ID                           repeater flags
//
// The prefix is '%' or '$', both alike. Anything else (another prefix, another length, an
// unknown pair of letters, a value out of range) is no reply and changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace protocol {

// The module UART speeds by index, as the data-rate buttons and the SP line number them.
inline constexpr std::array<int, 6> kModuleBaud = {1200, 2400, 4800, 9600, 19200, 38400};

struct SettingReply
{
    enum class Kind { None, Speed, Channel, Id, Da, Rp };
    Kind kind = Kind::None;
    // Channel, Id, Da, Rp: the value. Speed: the rate index 0..5.
    int value = 0;
    // Speed only: parity index 0 'N', 1 'O', 2 'E', the letter itself, and the speed in bit/s.
    int parity = 0;
    int parityLetter = 0;
    int baud = 0;
};

SettingReply ParseReplyLine(std::span<const std::uint8_t> line);

} // namespace protocol
