// The port parameters behind the Port Setting dialog's radio buttons: each table is read
// with the index of the checked button of its group (CPortSetting's m_n...Sel members).
// The values are those that CRS232::SetPortParams takes.
#pragma once

#include <array>

inline constexpr std::array<int, 6> g_anBaudRates{1200, 2400, 4800, 9600, 19200, 38400};
inline constexpr std::array<int, 3> g_anDataBits{8, 7, 6};
// NOPARITY, ODDPARITY, EVENPARITY.
inline constexpr std::array<int, 3> g_anParities{0, 1, 2};
inline constexpr std::array<int, 6> g_anPortNumbers{1, 2, 3, 4, 5, 6};
// ONESTOPBIT, TWOSTOPBITS: the index of the "2" button is 1, the code for two stop bits 2.
inline constexpr std::array<int, 2> g_anStopBits{0, 2};
