// The main dialog's receive path as a model, for the dialog fuzz target to compare the real
// dialog with after every delivery: the receive buffer, the SLIP decoder and packet parser
// (SlipModel, PacketModel), the received pane's ten lines, the received counter, the three
// LEDs, the received text, the setting members, the report slots and the reports shown.
//
// Its rules, as the dialog's:
// - setting mode: LF is dropped; CR completes the line (the reply is applied, a complete
//   set of report slots shows the report and empties the slots, the line is shown as
//   characters without zero bytes); other bytes are kept, at most the last 200;
// - other modes: each byte joins the history (at most the last 100; a longer setting line
//   left over keeps bytes 1..99 and the new one); in Slave and Master mode it goes to the
//   SLIP decoder while the Master box is ticked and to the packet parser while it is not,
//   and a frame or packet of 6 bytes or more dumps the history as one hexadecimal line;
// - a frame reaches the parser only while the Master box is ticked and only when it holds
//   6 bytes or more, from its third byte on.
#pragma once

#include "fuzz/targets/PacketModel.h"
#include "fuzz/targets/SlipModel.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ReceiveModel
{
public:
    // Mode numbers as m_nMode: 0 none, 1 Slave, 2 Master, 3 setting.
    void Receive(int mode, bool master, std::span<const std::uint8_t> bytes);
    void SlipFrame(bool master, std::span<const std::uint8_t> frame);
    void Dispatch(std::span<const std::uint8_t> packet);

    std::vector<std::uint8_t> rx; // g_rxBuf[0 .. g_nRxLen)
    SlipModel slip;
    PacketModel parser;
    std::array<std::string, 10> lines; // pane slots 0..9, oldest first
    int rxCount = 0;
    std::array<bool, 3> ledLit{};
    std::string rxText;

    int id = 255, da = 255, rpFlags = 0, channel = 15, rate = 3, parity = 0;
    static constexpr int kEmpty = 0xFFFF;
    int eepId = kEmpty, eepDa = kEmpty, eepRp = kEmpty, eepCh = kEmpty, eepParity = kEmpty, eepBaud = kEmpty;
    // The texts of the reports shown so far.
    std::vector<std::string> reports;

private:
    void ParsePacketByte(std::uint8_t byte);
    void CompleteLine();
    void AddLine(std::string text);
};
