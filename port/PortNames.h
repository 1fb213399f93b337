// What the port names COM1..COM6 stand for on this machine, for the dialog and quorvane-cli
// alike.
#pragma once

#include <string>

namespace port {

// The device (or network port) of "COM<n>": $QUORVANE_COM<n> when set and not empty, else
// /dev/ttyS<n-1>. Never fails; the device may not exist.
std::string DevicePathOfPort(int n);

} // namespace port
