/*
 * Turns a port name into its number and, separately, a number into a path, with the environment
 * consulted afresh on each call.
 */
#include "port/PortNames.h"

#include <cstdlib>

namespace port {

std::optional<int> ComPortNumber(std::string_view name)
{
    if (name.starts_with("\\\\.\\"))
        name.remove_prefix(4);
    // The exact length makes name[3] readable below and turns away "COM10".
    if (name.size() != 4 || !name.starts_with("COM"))
        return std::nullopt;
    const int n = name[3] - '0';
    // Also rejects non-digits: 'A' gives 17, '+' gives -5.
    if (n < kFirstComPort || n > kLastComPort)
        return std::nullopt;
    return n;
}

std::string DevicePathOfPort(int n)
{
    const std::string var = "QUORVANE_COM" + std::to_string(n);
    if (const char* path = std::getenv(var.c_str()); path && *path)
        return path;
    return "/dev/ttyS" + std::to_string(n - 1);
}

} // namespace port
