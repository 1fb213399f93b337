/*
 * Turns the port dialog's button indices into the status text and recognises the one combination
 * that allows module settings.
 */
#include "app/PortStatus.h"

#include <cstdio>

std::string PortStatusText(int port, long baud, int dataBitsSel, int paritySel, int stopBitsSel)
{
    // The widest int and long take 11 and 20 characters; with 23 fixed ones that fits.
    char buf[64];
    std::snprintf(buf, sizeof buf, "Port:COM%d  Baud Rate:%ldbps", port, baud);
    std::string text = buf;
    text += paritySel == 1 ? "  O" : paritySel == 2 ? "  E" : "  N";
    text += dataBitsSel == 0 ? ":8" : dataBitsSel == 1 ? ":7" : ":6";
    text += stopBitsSel == 0 ? ":1" : ":2";
    return text;
}

bool IsSettingPortConfig(int baudSel, int dataBitsSel, int paritySel, int stopBitsSel)
{
    return baudSel == 3 && dataBitsSel == 0 && paritySel == 0 && stopBitsSel == 0;
}
