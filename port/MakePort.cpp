/*
 * Chooses the port class by the path's scheme alone; a malformed network address still gets a
 * NetworkPort.
 */
#include "port/MakePort.h"

#include "port/NetworkAddress.h"
#include "port/NetworkPort.h"
#include "port/SerialPort.h"

namespace port {

std::unique_ptr<Port> MakePort(std::string_view path)
{
    if (LooksLikeNetworkAddress(path))
        return std::make_unique<NetworkPort>();
    return std::make_unique<SerialPort>();
}

} // namespace port
