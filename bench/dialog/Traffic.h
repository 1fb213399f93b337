// Mixed serial traffic for the soak: valid radio packets (bare for Slave mode, in SLIP
// frames for Master mode), garbage, broken packets and frames, and setting reply lines,
// with the number of packets and EEPROM reports that the dialog must count for it.
//
// The garbage never holds an STX (0x02), so it never opens a packet that would swallow
// the next valid one; broken packets end by themselves (a wrong ETX, a length beyond 252),
// and every frame is whole. In setting mode nothing is decoded as packets: there the
// reply lines come in complete sets of five (ID, DA, RP, CH, SP), each set giving one
// report, and every other line is no reply (no '%' or '$') and ends in CR.
#pragma once

#include "bench/dialog/DialogAutomation.h"

#include <cstdint>
#include <random>
#include <vector>

namespace benchdialog {
class Traffic
{
public:
    Traffic(Mode mode, std::uint32_t seed);

    // Appends the next pieces to out until it holds at least n more bytes.
    void Generate(std::vector<std::uint8_t>& out, size_t n);

    // Valid packets so far: what the received counter must show in Slave and Master mode.
    long long packets = 0;
    // Complete reply sets so far: the "EEPROM Data" reports due in setting mode.
    long long replySets = 0;
    long long garbageBytes = 0;
    long long brokenPackets = 0;
    long long replyLines = 0;

private:
    std::vector<std::uint8_t> Packet();
    void Frame(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& data);
    void Garbage(std::vector<std::uint8_t>& out);
    void ReplyLine(std::vector<std::uint8_t>& out, int kind);
    std::uint8_t Byte() { return static_cast<std::uint8_t>(m_rng() & 0xFF); }
    int Pick(int n) { return static_cast<int>(m_rng() % static_cast<std::uint32_t>(n)); }

    Mode m_mode;
    std::mt19937 m_rng;
};
} // namespace benchdialog
