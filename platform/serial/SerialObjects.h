// The kernel objects of the serial half: one table from HANDLE values to events and
// devices, and the calling thread's last error. Internal to the platform layer.
#pragma once

#include "platform/serial/SerialTypes.h"
#include "port/PortError.h"

#include <memory>
#include <string_view>

namespace platform {
// An object that a HANDLE names. The table holds one reference; a call running on another
// thread holds its own, so an object outlives its handle until that call returns.
class KernelObject
{
public:
    virtual ~KernelObject() = default;
    // Called once, by CloseHandle, after the handle has left the table: the place to end a
    // wait that another thread is still in.
    virtual void HandleClosed() {}
};

// A new handle for the object. Handle values are never reused, as window handles: a stale
// handle is invalid, never another object.
HANDLE AddObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindAnyObject(HANDLE handle);
// The object that the handle names if it is a T; null (last error untouched) otherwise.
template <typename T> std::shared_ptr<T> FindObject(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(FindAnyObject(handle));
}

// Sets the calling thread's last error and returns FALSE, for `return Fail(...)`. The
// failure has no errno.
BOOL Fail(DWORD error);
// The Win32 error for a kind of port failure (platform/serial/Serial.h lists them).
DWORD ErrorOfPort(port::PortError error);
// The error for errno, through the port's one errno table.
DWORD ErrorFromErrno(int err);
// Fail(ErrorOfPort(status.error)), with the errno and the text kept for GetLastErrno and
// GetLastErrorText when the failure had an errno.
BOOL FailPort(const port::PortStatus& status);
// FailPort of errno err: "what: strerror(err)", or strerror(err) alone when what is empty.
BOOL FailErrno(int err, std::string_view what = {});
} // namespace platform
