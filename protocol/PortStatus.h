// The port status line of the main dialog and the one port configuration at which a
// module's settings can be read and written.
#pragma once

#include <string>

namespace protocol {

// The selections are the Port Setting dialog's button indices, read through the port
// tables (protocol/PortTables.h).

// "Port:COM%d  Baud Rate:%ldbps" (two blanks before "Baud"), then "  O" for odd parity,
// "  E" for even, "  N" otherwise; ":" and the data bits; ":1" for one stop bit, ":2"
// otherwise. COM1 at 9600 8-N-1: "Port:COM1  Baud Rate:9600bps  N:8:1".
std::string PortStatusText(int port, long baud, int dataBitsSel, int paritySel, int stopBitsSel);

// A module's configuration port runs at 9600 bit/s, 8 data bits, no parity, 1 stop bit;
// only there can its settings be read and written.
inline constexpr int kSettingPortBaud = 9600;
inline constexpr int kSettingPortDataBits = 8;
bool IsSettingPortConfig(int baudSel, int dataBitsSel, int paritySel, int stopBitsSel);

} // namespace protocol
