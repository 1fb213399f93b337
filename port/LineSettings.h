// A line's speed, character format and flow control, and how they map to a terminal's
// modes: the pure half of SerialPort's line settings, for the port, the Win32 stand-in's
// device-control records and their tests.
#pragma once

#include <cstdint>

#include <termios.h>

namespace port {

enum class Parity { None, Odd, Even, Mark, Space };
// OneAndHalf is set as two stop bits (the nearest a terminal has) and reads back as Two.
enum class StopBits { One, OneAndHalf, Two };

// A line's character format, speed and flow control.
struct LineSettings
{
    // One of the standard speeds 50 ... 921600 (IsStandardBaud); 0 when read
    // back from a device set to a speed outside them.
    std::uint32_t baud = 9600;
    int dataBits = 8; // 5 to 8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool rtsCtsFlow = false; // CRTSCTS
    bool xonXoffOut = false; // IXON: output stops at XOFF
    bool xonXoffIn = false;  // IXOFF: XOFF is sent when the input queue fills
    char xonChar = 0x11;
    char xoffChar = 0x13;
    // Read back only (SetLine ignores them): the input parity check (INPCK, off in raw
    // mode) and the end-of-file character.
    bool parityCheck = false;
    char eofChar = 0x04;
};

// Whether baud is one of the standard speeds 50 ... 921600 that a terminal names (B50 ...).
bool IsStandardBaud(std::uint32_t baud);

// Raw mode as a serial driver keeps its line: no line editing, no echo, no translation, no
// flow control, no input parity check, reads that never wait; the character format is
// left alone.
void MakeRaw(termios& tio);
// The settings that tio describes (baud 0 for a speed outside the standard ones).
LineSettings LineFromTermios(const termios& tio);
// Raw mode with the settings' speed, character format and flow control; false (tio
// unchanged) for a speed outside the standard ones or data bits outside 5..8.
bool TermiosFromLine(const LineSettings& settings, termios& tio);

} // namespace port
