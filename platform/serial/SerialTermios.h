// How a device-control record maps to the port's line settings (port/LineSettings.h) and
// through them to a terminal's modes: the pure half of GetCommState and SetCommState, for
// the serial calls and their tests.
#pragma once

#include "platform/serial/SerialTypes.h"
#include "port/LineSettings.h"
#include "port/SerialPort.h"

#include <termios.h>

namespace platform {
using port::MakeRaw;
// The record that the line settings and the raised modem lines (port::kDtr, port::kRts)
// describe.
void DcbFromLine(const port::LineSettings& line, unsigned modemLines, DCB& dcb);
// The settings the record asks for; false (line unchanged) for a parity or stop-bit code
// that no terminal has. Speed and data bits are checked by port::TermiosFromLine.
bool LineFromDcb(const DCB& dcb, port::LineSettings& line);
// The record that the settings and the modem lines (TIOCM_ bits) describe.
void DcbFromTermios(const termios& tio, int modemLines, DCB& dcb);
// Raw mode with the record's speed, character format and flow control; false (tio
// unchanged) when the record asks for what a terminal cannot do.
bool TermiosFromDcb(const DCB& dcb, termios& tio);
} // namespace platform
