// The port parameters behind the Port Setting dialog's radio buttons: each table is read
// with the index of the checked button of its group (CPortSetting's m_n...Sel members).
// The values are those that CRS232::SetPortParams takes.
#pragma once

#include <array>
#include <optional>

namespace protocol {

// The parity and stop-bit codes the port object takes and keeps (m_nParity, m_nStopBits):
// the numbers of the Windows device-control record, which the port hands on as they are
// (comm/RS232.cpp checks that the two agree).
enum PortParity : int { kParityNone = 0, kParityOdd = 1, kParityEven = 2 };
enum PortStopBits : int { kStopBitsOne = 0, kStopBitsTwo = 2 };

inline constexpr std::array<int, 6> g_anBaudRates{1200, 2400, 4800, 9600, 19200, 38400};
inline constexpr std::array<int, 3> g_anDataBits{8, 7, 6};
inline constexpr std::array<int, 3> g_anParities{kParityNone, kParityOdd, kParityEven};
inline constexpr std::array<int, 6> g_anPortNumbers{1, 2, 3, 4, 5, 6};
// The index of the "2" button is 1, the code for two stop bits 2.
inline constexpr std::array<int, 2> g_anStopBits{kStopBitsOne, kStopBitsTwo};

// A table's value at a button index, or nothing for an index outside the table. The
// dialog's automatic radio buttons always leave a valid index; the check keeps a broken
// one from reading past the table.
template <std::size_t N> constexpr std::optional<int> PortTableValue(const std::array<int, N>& table, int index)
{
    if (index < 0 || index >= static_cast<int>(N))
        return std::nullopt;
    return table[static_cast<std::size_t>(index)];
}

} // namespace protocol
