// The "EEPROM Data" report that closes a complete set of setting replies: its text, byte
// for byte, in code page 949.
//
//   "    !!! EEPROM Data !!!    " LF CR LF CR
//   " ID: %03d-<role>" LF CR "DA: %03d" LF CR "RP: %03d" LF CR "UART:%d 8-%c-1" LF CR
//   "RF Frequency:" <channel name> and 18 blanks
#pragma once

#include <string>
#include <string_view>

// "219.000MHz" .. "219.225MHz" for channels 0..9; every other value reads "219.000MHz".
std::string_view ChannelName(int channel);
// "Slave" when ID differs from DA or ID is 255, "중계기" (repeater) for ID = DA in 1..7,
// "Master" for ID = DA at 0 or 8..254. CP949 bytes.
std::string RoleWord(int id, int da);
// The report; parity is the letter's character code.
std::string EepromReportText(int id, int da, int rp, int baud, int parity, int channel);
