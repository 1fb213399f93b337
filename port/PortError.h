// What went wrong on a serial port: one table from errno to a kind of failure, and the
// failure as a caller keeps it (the kind, the errno, a text for a person).
#pragma once

#include <string>
#include <string_view>

namespace port {

// The kinds of failure a caller tells apart. A kind says what the caller can do about it:
// NotFound (wait for the device), AccessDenied (permissions), Busy (another program holds
// it), HungUp (the device went away: close it), BadSetting (ask for something else).
enum class PortError {
    None,         // success
    NotFound,     // ENOENT, ENODEV: no such device (or no such port name)
    AccessDenied, // EACCES, EPERM: refused by the file system
    Busy,         // EBUSY, EWOULDBLOCK: held by another program
    NotATerminal, // ENOTTY: the path is no terminal
    BadSetting,   // EINVAL: a setting the device or a terminal cannot do
    HungUp,       // EIO, ENXIO, EPIPE: the device went away (unplugged, pseudo-terminal closed)
    TimedOut,     // ETIMEDOUT: a bounded wait ran out
    Interrupted,  // EINTR where it could not be retried
    NotOpen,      // EBADF: a call on a port that is not open
    Other,        // any other errno
};

// The one errno table of the port.
PortError ErrorFromErrno(int err);
// A short text for the kind ("no such device", "in use by another program", ...).
std::string_view ErrorText(PortError error);

// The outcome of one call: None on success; otherwise the kind, the errno behind it (0 when
// there was none, e.g. a setting refused before the kernel was asked), a text for a person
// ("step: strerror(errno)", strerror(errno) alone when the step is the call itself, or
// ErrorText(error) when there is no errno) and the failing step ("tcsetattr", "read"; empty
// for the call itself or without an errno), for a caller that reports it its own way.
struct PortStatus
{
    PortError error = PortError::None;
    int errnoValue = 0;
    std::string text;
    std::string step;

    bool Ok() const { return error == PortError::None; }
};

// The failure of a step from its errno (ErrorFromErrno), with "step: strerror(err)" as the
// text, or strerror(err) alone when step is empty.
PortStatus FailureFromErrno(int err, std::string_view step = {});
// A failure without an errno; the text is ErrorText(error).
PortStatus FailureOf(PortError error);

} // namespace port
