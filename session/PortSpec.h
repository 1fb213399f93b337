// The module session's basic values: bytes, a checked value or its message, and the serial line
// a session opens, as the Port Setting dialog offers it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace session {

using Bytes = std::span<const std::uint8_t>;

template <typename T> using Parsed = std::variant<T, std::string>; // the value, or the message

struct PortSpec
{
    int comNumber = 1;      // 1..6: the port object's COM number
    std::string devicePath; // empty for COM1..COM6 as port::DevicePathOfPort maps them
    int baud = 9600;
    int dataBits = 8;
    int parity = 0;   // NOPARITY, ODDPARITY, EVENPARITY
    int stopBits = 0; // ONESTOPBIT, TWOSTOPBITS
    // "COM3", or the device path or network port as given.
    std::string Name() const;
    // What the session opens: the device (or network port) that COMn stands for
    // (port/PortNames.h), or the path as given.
    std::string DevicePath() const;
};

} // namespace session
