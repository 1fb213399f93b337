// How a device-control record maps to a terminal's settings: the pure half of
// GetCommState and SetCommState, for the serial calls and their tests.
#pragma once

#include "platform/serial/SerialTypes.h"

#include <termios.h>

namespace platform {
// Raw mode as a serial driver keeps its line: no line editing, no echo, no translation,
// no flow control, reads that never wait; the character format is left alone.
void MakeRaw(termios& tio);
// The record that the settings and the modem lines (TIOCM_ bits) describe.
void DcbFromTermios(const termios& tio, int modemLines, DCB& dcb);
// Raw mode with the record's speed, character format and flow control; false (tio
// unchanged) when the record asks for what a terminal cannot do.
bool TermiosFromDcb(const DCB& dcb, termios& tio);
} // namespace platform
