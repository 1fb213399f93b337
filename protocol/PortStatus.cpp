/*
 * Looks up the dialog's button indices in the port tables, to word the status line and to compare
 * them with the setting port's values.
 */
#include "protocol/PortStatus.h"

#include "protocol/PortTables.h"

#include <cstdio>

namespace protocol {

std::string PortStatusText(int port, long baud, int dataBitsSel, int paritySel, int stopBitsSel)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "Port:COM%d  Baud Rate:%ldbps", port, baud);
    std::string text = buf;
    // An index outside its table gives an empty optional, which equals no code: parity then reads
    // "N", and stop bits ":2".
    const std::optional<int> parity = PortTableValue(g_anParities, paritySel);
    text += parity == kParityOdd ? "  O" : parity == kParityEven ? "  E" : "  N";
    text += ":" + std::to_string(PortTableValue(g_anDataBits, dataBitsSel).value_or(0));
    text += PortTableValue(g_anStopBits, stopBitsSel) == kStopBitsOne ? ":1" : ":2";
    return text;
}

bool IsSettingPortConfig(int baudSel, int dataBitsSel, int paritySel, int stopBitsSel)
{
    // An index outside its table matches nothing here, so the result is false.
    return PortTableValue(g_anBaudRates, baudSel) == kSettingPortBaud &&
           PortTableValue(g_anDataBits, dataBitsSel) == kSettingPortDataBits &&
           PortTableValue(g_anParities, paritySel) == kParityNone &&
           PortTableValue(g_anStopBits, stopBitsSel) == kStopBitsOne;
}

} // namespace protocol
