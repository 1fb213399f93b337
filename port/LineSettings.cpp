#include "port/LineSettings.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace port {
namespace {
struct Speed
{
    std::uint32_t baud;
    speed_t code;
};
constexpr Speed kSpeeds[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},
                             {150, B150},       {200, B200},       {300, B300},       {600, B600},
                             {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
                             {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                             {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};

constexpr tcflag_t kFormat = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
// The character sizes of 5, 6, 7 and 8 data bits.
constexpr std::array<tcflag_t, 4> kSizes = {CS5, CS6, CS7, CS8};
constexpr int kFewestDataBits = 5;

} // namespace

void MakeRaw(termios& tio)
{
    const tcflag_t format = tio.c_cflag & kFormat;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(kFormat | CRTSCTS);
    tio.c_cflag |= format | CLOCAL | CREAD;
    // No input parity check: with INPCK and neither IGNPAR nor PARMRK, Linux hands over a
    // byte with a parity or framing error as 0x00; IGNPAR would drop it and PARMRK put
    // 0xFF 0x00 before it. A serial port without an error character hands the byte over as
    // received, and the port's readers ignore line errors, so a damaged byte reaches the
    // decoders as it came off the line (where a SLIP or packet check catches it). The line
    // itself still sends and expects the parity bit (PARENB, PARODD).
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

bool IsStandardBaud(std::uint32_t baud)
{
    return std::any_of(std::begin(kSpeeds), std::end(kSpeeds), [&](const Speed& s) { return s.baud == baud; });
}

LineSettings LineFromTermios(const termios& tio)
{
    LineSettings s;
    s.baud = 0;
    const speed_t code = cfgetospeed(&tio);
    for (const Speed& speed : kSpeeds)
        if (speed.code == code)
            s.baud = speed.baud;
    const auto size = std::find(kSizes.begin(), kSizes.end(), tio.c_cflag & CSIZE);
    s.dataBits = size == kSizes.end() ? 8 : kFewestDataBits + static_cast<int>(size - kSizes.begin());
    if (!(tio.c_cflag & PARENB))
        s.parity = Parity::None;
    else if (tio.c_cflag & CMSPAR)
        s.parity = (tio.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
    else
        s.parity = (tio.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    s.stopBits = (tio.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
    s.rtsCtsFlow = tio.c_cflag & CRTSCTS;
    s.xonXoffOut = tio.c_iflag & IXON;
    s.xonXoffIn = tio.c_iflag & IXOFF;
    s.xonChar = static_cast<char>(tio.c_cc[VSTART]);
    s.xoffChar = static_cast<char>(tio.c_cc[VSTOP]);
    s.parityCheck = tio.c_iflag & INPCK;
    s.eofChar = static_cast<char>(tio.c_cc[VEOF]);
    return s;
}

bool TermiosFromLine(const LineSettings& settings, termios& tio)
{
    termios out = tio;
    MakeRaw(out);
    const Speed* speed = nullptr;
    for (const Speed& s : kSpeeds)
        if (s.baud == settings.baud)
            speed = &s;
    if (!speed)
        return false;
    cfsetispeed(&out, speed->code);
    cfsetospeed(&out, speed->code);

    out.c_cflag &= ~kFormat;
    const int size = settings.dataBits - kFewestDataBits;
    if (size < 0 || size >= static_cast<int>(kSizes.size()))
        return false;
    out.c_cflag |= kSizes[static_cast<std::size_t>(size)];
    switch (settings.parity) {
    case Parity::None:
        break;
    case Parity::Odd:
        out.c_cflag |= PARENB | PARODD;
        break;
    case Parity::Even:
        out.c_cflag |= PARENB;
        break;
    case Parity::Mark:
        out.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case Parity::Space:
        out.c_cflag |= PARENB | CMSPAR;
        break;
    }
    if (settings.stopBits != StopBits::One) // 1.5: the nearest a terminal has is 2
        out.c_cflag |= CSTOPB;
    if (settings.rtsCtsFlow)
        out.c_cflag |= CRTSCTS;
    if (settings.xonXoffOut)
        out.c_iflag |= IXON;
    if (settings.xonXoffIn)
        out.c_iflag |= IXOFF;
    out.c_cc[VSTART] = static_cast<cc_t>(settings.xonChar);
    out.c_cc[VSTOP] = static_cast<cc_t>(settings.xoffChar);
    tio = out;
    return true;
}

} // namespace port
