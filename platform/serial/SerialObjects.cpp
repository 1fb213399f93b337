/*
 * Hands out HANDLE values for shared objects, implements events on top of them, and keeps a last
 * error for each thread. A call turns its handle into a shared_ptr under the table's mutex, then
 * works on the object under the object's own lock, so a long wait does not hold up other handles.
 * Failures here end in Fail, which replaces the error code, errno and text together; FailPort then
 * adds the errno and text of a port failure.
 */
#include "platform/serial/SerialObjects.h"

#include "platform/serial/Serial.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
// The errno behind t_lastError (0 for none) and its text.
thread_local int t_lastErrno = 0;
thread_local std::string t_lastErrorText;

struct Table
{
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    // CloseHandle does not give values back: the first object gets 0x20000, the next 0x20004, even
    // if the first is closed by then.
    std::uintptr_t next = 0x20000;
};

Table& TheTable()
{
    static Table* table = new Table; // never destroyed: detached threads may still call
    return *table;
}

struct Event : KernelObject
{
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex once the handle is out, signalled is the condition that waiters test;
    // manualReset is set before that and stays fixed.
    bool manualReset = true;
    bool signalled = false;
};
} // namespace

HANDLE AddObject(std::shared_ptr<KernelObject> object)
{
    Table& t = TheTable();
    std::lock_guard guard(t.mutex);
    const std::uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindAnyObject(HANDLE handle)
{
    Table& t = TheTable();
    std::lock_guard guard(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

// Clears the errno and text of an earlier failure too, so GetLastErrorText cannot pair an old text
// with the new code.
BOOL Fail(DWORD error)
{
    t_lastError = error;
    t_lastErrno = 0;
    t_lastErrorText.clear();
    return FALSE;
}

DWORD ErrorOfPort(port::PortError error)
{
    switch (error) {
    case port::PortError::None:
        return ERROR_SUCCESS;
    case port::PortError::NotFound:
        return ERROR_FILE_NOT_FOUND;
    case port::PortError::AccessDenied:
    case port::PortError::Busy:
        return ERROR_ACCESS_DENIED;
    case port::PortError::HungUp:
        return ERROR_DEVICE_NOT_CONNECTED;
    case port::PortError::BadSetting:
        return ERROR_INVALID_PARAMETER;
    case port::PortError::TimedOut:
        return ERROR_TIMEOUT;
    case port::PortError::NotOpen:
        return ERROR_INVALID_HANDLE;
    case port::PortError::NotATerminal:
    case port::PortError::Interrupted:
    case port::PortError::Other:
        break;
    }
    // Reached by the kinds that break out above and by a value outside the enumeration.
    return ERROR_GEN_FAILURE;
}

DWORD ErrorFromErrno(int err)
{
    return ErrorOfPort(port::ErrorFromErrno(err));
}

BOOL FailPort(const port::PortStatus& status)
{
    // Must come first, because Fail wipes the errno and text that are stored next.
    Fail(ErrorOfPort(status.error));
    if (status.errnoValue != 0) {
        t_lastErrno = status.errnoValue;
        t_lastErrorText = status.text;
    }
    return FALSE;
}

BOOL FailErrno(int err, std::string_view what)
{
    return FailPort(port::FailureFromErrno(err, what));
}
} // namespace platform

using platform::Fail;

DWORD GetLastError()
{
    return platform::t_lastError;
}

void SetLastError(DWORD error)
{
    Fail(error);
}

int GetLastErrno()
{
    return platform::t_lastErrno;
}

std::string GetLastErrorText()
{
    // The text kept by FailPort names the actual failure, so it wins over the general wording for
    // the code.
    if (!platform::t_lastErrorText.empty())
        return platform::t_lastErrorText;
    switch (platform::t_lastError) {
    case ERROR_SUCCESS:
        return "success";
    case ERROR_FILE_NOT_FOUND:
        return "no such device";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_INVALID_HANDLE:
        return "invalid handle";
    case ERROR_INVALID_PARAMETER:
        return "invalid parameter";
    case ERROR_DEVICE_NOT_CONNECTED:
        return "device not connected";
    case ERROR_TIMEOUT:
        return "timed out";
    default:
        return "error " + std::to_string(platform::t_lastError);
    }
}

BOOL CloseHandle(HANDLE handle)
{
    std::shared_ptr<platform::KernelObject> object;
    {
        platform::Table& t = platform::TheTable();
        std::lock_guard guard(t.mutex);
        auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == t.objects.end())
            return Fail(ERROR_INVALID_HANDLE);
        // Taking the reference out of the table lets HandleClosed, and a destructor if this is the
        // last reference, run after the table's mutex is released; either may then use handles
        // without deadlock.
        object = std::move(it->second);
        t.objects.erase(it);
    }
    object->HandleClosed();
    return TRUE;
}

HANDLE CreateEventA(void* /*securityAttributes*/, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    if (name) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto event = std::make_shared<platform::Event>();
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    return platform::AddObject(std::move(event));
}

BOOL SetEvent(HANDLE handle)
{
    auto event = platform::FindObject<platform::Event>(handle);
    if (!event)
        return Fail(ERROR_INVALID_HANDLE);
    // Declared after event, the guard unlocks before that reference is dropped, so the mutex still
    // exists even if the handle was closed meanwhile.
    std::lock_guard guard(event->mutex);
    event->signalled = true;
    event->changed.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    auto event = platform::FindObject<platform::Event>(handle);
    if (!event)
        return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard guard(event->mutex);
    event->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto event = platform::FindObject<platform::Event>(handle);
    if (!event) {
        Fail(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock lock(event->mutex);
    // Tested under the lock before sleeping and after each wake-up, so an event already set
    // returns at once, spurious wake-ups are ignored, and a time-out of 0 just polls the state.
    auto isSet = [&] { return event->signalled; };
    if (milliseconds == INFINITE)
        event->changed.wait(lock, isSet);
    else if (!event->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet))
        return WAIT_TIMEOUT;
    // Still under the lock: SetEvent wakes all waiters, but the first one through clears the flag
    // and the others go back to waiting. Two SetEvent calls before a wait therefore release one
    // waiter, not two.
    if (!event->manualReset)
        event->signalled = false;
    return WAIT_OBJECT_0;
}
