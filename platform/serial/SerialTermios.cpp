#include "platform/serial/SerialTermios.h"

#include <sys/ioctl.h>

namespace platform {
namespace {
struct Speed
{
    DWORD baud;
    speed_t code;
};
constexpr Speed kSpeeds[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},
                             {150, B150},       {200, B200},       {300, B300},       {600, B600},
                             {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
                             {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                             {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
} // namespace

void MakeRaw(termios& tio)
{
    const tcflag_t format = tio.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= format | CLOCAL | CREAD;
    // No input parity check: with INPCK and neither IGNPAR nor PARMRK, Linux hands over a
    // byte with a parity or framing error as 0x00; IGNPAR would drop it and PARMRK put
    // 0xFF 0x00 before it. A serial port without an error character hands the byte over as
    // received, and the port's reader ignores line errors, so a damaged byte reaches the
    // decoders as it came off the line (where a SLIP or packet check catches it). The
    // line itself still sends and expects the parity bit (PARENB, PARODD).
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

void DcbFromTermios(const termios& tio, int modemLines, DCB& dcb)
{
    dcb = DCB{};
    dcb.DCBlength = sizeof(DCB);
    const speed_t code = cfgetospeed(&tio);
    for (const Speed& s : kSpeeds)
        if (s.code == code)
            dcb.BaudRate = s.baud;
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        dcb.ByteSize = 5;
        break;
    case CS6:
        dcb.ByteSize = 6;
        break;
    case CS7:
        dcb.ByteSize = 7;
        break;
    default:
        dcb.ByteSize = 8;
        break;
    }
    if (!(tio.c_cflag & PARENB))
        dcb.Parity = NOPARITY;
    else if (tio.c_cflag & CMSPAR)
        dcb.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        dcb.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    dcb.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fParity = (tio.c_iflag & INPCK) ? 1 : 0;
    dcb.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) ? 1 : 0;
    dcb.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
    dcb.fTXContinueOnXoff = 1;
    dcb.fDtrControl = (modemLines & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = (tio.c_cflag & CRTSCTS)    ? RTS_CONTROL_HANDSHAKE
                      : (modemLines & TIOCM_RTS) ? RTS_CONTROL_ENABLE
                                                 : RTS_CONTROL_DISABLE;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.XonChar = static_cast<char>(tio.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
    dcb.EofChar = static_cast<char>(tio.c_cc[VEOF]);
}

bool TermiosFromDcb(const DCB& dcb, termios& tio)
{
    termios out = tio;
    MakeRaw(out);

    const Speed* speed = nullptr;
    for (const Speed& s : kSpeeds)
        if (s.baud == dcb.BaudRate)
            speed = &s;
    if (!speed)
        return false;
    cfsetispeed(&out, speed->code);
    cfsetospeed(&out, speed->code);

    out.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    switch (dcb.ByteSize) {
    case 5:
        out.c_cflag |= CS5;
        break;
    case 6:
        out.c_cflag |= CS6;
        break;
    case 7:
        out.c_cflag |= CS7;
        break;
    case 8:
        out.c_cflag |= CS8;
        break;
    default:
        return false;
    }
    switch (dcb.Parity) {
    case NOPARITY:
        break;
    case ODDPARITY:
        out.c_cflag |= PARENB | PARODD;
        break;
    case EVENPARITY:
        out.c_cflag |= PARENB;
        break;
    case MARKPARITY:
        out.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case SPACEPARITY:
        out.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        return false;
    }
    switch (dcb.StopBits) {
    case ONESTOPBIT:
        break;
    case ONE5STOPBITS: // the nearest a terminal has
    case TWOSTOPBITS:
        out.c_cflag |= CSTOPB;
        break;
    default:
        return false;
    }
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        out.c_cflag |= CRTSCTS;
    if (dcb.fOutX)
        out.c_iflag |= IXON;
    if (dcb.fInX)
        out.c_iflag |= IXOFF;
    out.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    out.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    tio = out;
    return true;
}
} // namespace platform
