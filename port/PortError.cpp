#include "port/PortError.h"

#include <cerrno>
#include <cstring>

namespace port {

PortError ErrorFromErrno(int err)
{
    switch (err) {
    case 0:
        return PortError::None;
    case ENOENT:
    case ENODEV:
        return PortError::NotFound;
    case EACCES:
    case EPERM:
        return PortError::AccessDenied;
    case EBUSY:
    case EWOULDBLOCK:
        return PortError::Busy;
    case ENOTTY:
        return PortError::NotATerminal;
    case EINVAL:
        return PortError::BadSetting;
    // EIO: a hung-up terminal (an unplugged adapter) or a closed pseudo-terminal master;
    // ENXIO: no device behind the node, or no longer; EPIPE: nobody at the other end.
    case EIO:
    case ENXIO:
    case EPIPE:
        return PortError::HungUp;
    case ETIMEDOUT:
        return PortError::TimedOut;
    case EINTR:
        return PortError::Interrupted;
    case EBADF:
        return PortError::NotOpen;
    default:
        return PortError::Other;
    }
}

std::string_view ErrorText(PortError error)
{
    switch (error) {
    case PortError::None:
        return "success";
    case PortError::NotFound:
        return "no such device";
    case PortError::AccessDenied:
        return "access denied";
    case PortError::Busy:
        return "in use by another program";
    case PortError::NotATerminal:
        return "not a terminal";
    case PortError::BadSetting:
        return "setting not supported";
    case PortError::HungUp:
        return "device not connected";
    case PortError::TimedOut:
        return "timed out";
    case PortError::Interrupted:
        return "interrupted";
    case PortError::NotOpen:
        return "port not open";
    case PortError::Other:
        break;
    }
    return "failure";
}

PortStatus FailureFromErrno(int err, std::string_view step)
{
    PortStatus status{ErrorFromErrno(err), err, {}, std::string(step)};
    if (status.Ok()) // a failure whose call left no errno is still a failure
        status.error = PortError::Other;
    if (!step.empty())
        status.text.assign(step).append(": ");
    status.text += std::strerror(err);
    return status;
}

PortStatus FailureOf(PortError error)
{
    return {error, 0, std::string(ErrorText(error)), {}};
}

} // namespace port
