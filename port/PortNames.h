// The port names COM1..COM6 and what they stand for on this machine, for the dialog and
// quorvane-cli alike: the one rule for a COMn name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace port {

// The names the dialog's Port Setting offers: COM1..COM6.
inline constexpr int kFirstComPort = 1;
inline constexpr int kLastComPort = 6;

// The number of "COM1".."COM6" (also written "\\.\COM1", as Win32 takes a port's name);
// nothing for any other name (COM0, COM7, COM01, com1).
std::optional<int> ComPortNumber(std::string_view name);

// The device (or network port) of "COM<n>": $QUORVANE_COM<n> when set and not empty, else
// /dev/ttyS<n-1>. Never fails; the device may not exist.
std::string DevicePathOfPort(int n);

} // namespace port
