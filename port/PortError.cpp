#include "port/PortError.h"

namespace port {
PortError ErrorFromErrno(int)
{
    return PortError::Other;
}
std::string_view ErrorText(PortError)
{
    return {};
}
PortStatus FailureFromErrno(int, std::string_view)
{
    return {};
}
PortStatus FailureOf(PortError)
{
    return {};
}
} // namespace port
