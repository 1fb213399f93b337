/*
 * Both methods let a non-empty devicePath win and otherwise go by comNumber, so 3 is named COM3.
 */
#include "session/PortSpec.h"

#include "port/PortNames.h"

namespace session {

std::string PortSpec::Name() const
{
    return devicePath.empty() ? "COM" + std::to_string(comNumber) : devicePath;
}

std::string PortSpec::DevicePath() const
{
    return devicePath.empty() ? port::DevicePathOfPort(comNumber) : devicePath;
}

} // namespace session
