// The port status line of the main dialog and the one port configuration at which a
// module's settings can be read and written.
#pragma once

#include <string>

// "Port:COM%d  Baud Rate:%ldbps" (two blanks before "Baud"), then "  O" for parity index
// 1, "  E" for 2, "  N" otherwise; ":8", ":7" or ":6" by the data-bits index; ":1" for
// stop-bits index 0, ":2" otherwise. COM1 at 9600 8-N-1: "Port:COM1  Baud Rate:9600bps  N:8:1".
std::string PortStatusText(int port, long baud, int dataBitsSel, int paritySel, int stopBitsSel);

// A module's configuration port runs at 9600 bit/s, 8 data bits, no parity, 1 stop bit:
// baud index 3 and the other three indices 0.
bool IsSettingPortConfig(int baudSel, int dataBitsSel, int paritySel, int stopBitsSel);
