/*
 * Translates between the DCB record and the port's terminal settings, with port::LineSettings as
 * the middle step in both directions. Reading goes from termios to line to DCB and cannot fail;
 * writing goes from DCB to line to termios and stops at the first value that has no counterpart.
 * Nothing here touches a device: callers supply the termios and modem bits and apply the result
 * themselves.
 */
#include "platform/serial/SerialTermios.h"

#include <sys/ioctl.h>

namespace platform {

void DcbFromLine(const port::LineSettings& line, unsigned modemLines, DCB& dcb)
{
    dcb = DCB{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = line.baud;
    dcb.ByteSize = static_cast<BYTE>(line.dataBits);
    switch (line.parity) {
    case port::Parity::None:
        dcb.Parity = NOPARITY;
        break;
    case port::Parity::Odd:
        dcb.Parity = ODDPARITY;
        break;
    case port::Parity::Even:
        dcb.Parity = EVENPARITY;
        break;
    case port::Parity::Mark:
        dcb.Parity = MARKPARITY;
        break;
    case port::Parity::Space:
        dcb.Parity = SPACEPARITY;
        break;
    }
    // One and a half stop bits are reported as TWOSTOPBITS, since only One is told apart here.
    dcb.StopBits = line.stopBits == port::StopBits::One ? ONESTOPBIT : TWOSTOPBITS;
    dcb.fBinary = 1;
    dcb.fParity = line.parityCheck ? 1 : 0;
    dcb.fOutxCtsFlow = line.rtsCtsFlow ? 1 : 0;
    dcb.fOutX = line.xonXoffOut ? 1 : 0;
    dcb.fInX = line.xonXoffIn ? 1 : 0;
    dcb.fTXContinueOnXoff = 1;
    dcb.fDtrControl = (modemLines & port::kDtr) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    // Flow control takes precedence over the line's present state: with rtsCtsFlow on, the result
    // is RTS_CONTROL_HANDSHAKE whether or not kRts is set.
    dcb.fRtsControl = line.rtsCtsFlow             ? RTS_CONTROL_HANDSHAKE
                      : (modemLines & port::kRts) ? RTS_CONTROL_ENABLE
                                                  : RTS_CONTROL_DISABLE;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.XonChar = line.xonChar;
    dcb.XoffChar = line.xoffChar;
    dcb.EofChar = line.eofChar;
}

bool LineFromDcb(const DCB& dcb, port::LineSettings& line)
{
    constexpr port::Parity kParities[] = {port::Parity::None, port::Parity::Odd, port::Parity::Even, port::Parity::Mark,
                                          port::Parity::Space};
    // Parity is used as an index into kParities, so the constants must match its order:
    // EVENPARITY, 2, picks Parity::Even. The range check below keeps the index inside the five
    // entries.
    static_assert(NOPARITY == 0 && ODDPARITY == 1 && EVENPARITY == 2 && MARKPARITY == 3 && SPACEPARITY == 4);
    if (dcb.Parity > SPACEPARITY)
        return false;
    // Filled separately and copied at the end, so a rejected record leaves the caller's line
    // unchanged.
    port::LineSettings out;
    switch (dcb.StopBits) {
    case ONESTOPBIT:
        out.stopBits = port::StopBits::One;
        break;
    case ONE5STOPBITS:
        out.stopBits = port::StopBits::OneAndHalf;
        break;
    case TWOSTOPBITS:
        out.stopBits = port::StopBits::Two;
        break;
    default:
        return false;
    }
    out.baud = dcb.BaudRate;
    out.dataBits = dcb.ByteSize;
    out.parity = kParities[dcb.Parity];
    out.rtsCtsFlow = dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    out.xonXoffOut = dcb.fOutX;
    out.xonXoffIn = dcb.fInX;
    out.xonChar = dcb.XonChar;
    out.xoffChar = dcb.XoffChar;
    line = out;
    return true;
}

void DcbFromTermios(const termios& tio, int modemLines, DCB& dcb)
{
    // Moves the ioctl's TIOCM bits to the port's own bits; other modem bits are dropped.
    const unsigned lines = ((modemLines & TIOCM_DTR) ? port::kDtr : 0u) | ((modemLines & TIOCM_RTS) ? port::kRts : 0u);
    DcbFromLine(port::LineFromTermios(tio), lines, dcb);
}

bool TermiosFromDcb(const DCB& dcb, termios& tio)
{
    port::LineSettings line;
    // The && leaves tio untouched when the record is already refused; baud rate and byte size pass
    // through LineFromDcb unchecked.
    return LineFromDcb(dcb, line) && port::TermiosFromLine(line, tio);
}

} // namespace platform
