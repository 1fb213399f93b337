/*
 * Keeps the process-wide table that turns handle values into shared objects, and implements events
 * on top of it. Calls look the handle up under the table's lock, take a shared reference, and then
 * work under the object's own lock, so a long wait does not block other handles. Closing removes
 * the table's reference only; a call already using the object keeps it alive until it returns.
 */
#include "platform/SerialObjects.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {
// One value per thread, so a failure in one thread does not overwrite the error another is about
// to read.
thread_local DWORD t_lastError = ERROR_SUCCESS;

struct Table
{
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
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
    bool manualReset = true;
    bool signalled = false;
};
} // namespace

HANDLE AddObject(std::shared_ptr<KernelObject> object)
{
    Table& t = TheTable();
    std::lock_guard guard(t.mutex);
    const std::uintptr_t value = t.next;
    // Values only grow, so a stale handle does not come to name a newer object. The first handles
    // are 0x20000, 0x20004 and 0x20008.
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

BOOL Fail(DWORD error)
{
    t_lastError = error;
    return FALSE;
}
} // namespace platform

using platform::Fail;

DWORD GetLastError()
{
    return platform::t_lastError;
}

void SetLastError(DWORD error)
{
    platform::t_lastError = error;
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
        object = std::move(it->second);
        t.objects.erase(it);
    }
    // Called after the table's lock is released, so the object's closing work may use the table
    // itself without deadlock. By now lookups of this handle already fail.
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
    std::lock_guard guard(event->mutex);
    event->signalled = true;
    // All waiters wake even for an auto-reset event. They recheck the flag one at a time under the
    // mutex, so the first clears it and the others go back to waiting.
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
    // Testing the flag covers an event set before the wait began, as well as spurious wake-ups.
    // With 0 milliseconds the call is a plain poll of the flag.
    auto isSet = [&] { return event->signalled; };
    if (milliseconds == INFINITE)
        event->changed.wait(lock, isSet);
    else if (!event->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet))
        return WAIT_TIMEOUT;
    // Still under the lock that saw the flag set, so one SetEvent releases at most one waiter of
    // an auto-reset event.
    if (!event->manualReset)
        event->signalled = false;
    return WAIT_OBJECT_0;
}
