/*
 * Maps port numbers to paths, environment first.
 */
#include "port/PortNames.h"

#include <cstdlib>

namespace port {

std::string DevicePathOfPort(int n)
{
    const std::string var = "QUORVANE_COM" + std::to_string(n);
    if (const char* path = std::getenv(var.c_str()); path && *path)
        return path;
    // Device numbers start at 0, so 1 gives /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(n - 1);
}

} // namespace port
