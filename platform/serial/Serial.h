// The serial half of the platform layer: kernel-object handles, manual-reset events and
// serial devices, with the calls and records that the serial port code makes, over POSIX
// terminals.
//
// Principles of operation
// - "COM1".."COM6" (the names of the dialog's Port Setting, port/PortNames.h) open the path
//   named by the environment variable QUORVANE_COMn when it is set, else /dev/ttyS<n-1>; COM7
//   and above are no port name (ERROR_FILE_NOT_FOUND); a name that begins with '/' is a device
//   path, opened as it stands. The device is held
//   exclusively: first an flock (which also holds against root and against other programs that lock, such as picocom),
//   then TIOCEXCL (against programs that do not lock), set only once the lock is held and cleared again at the close
//   and on every failed open. A failed open prints the path and the reason on stderr and keeps the reason for the
//   caller (GetLastErrno, GetLastErrorText).
// - A device is in raw mode from the moment it is opened, without flow control, as a
//   serial port's driver is: no line editing, no XON/XOFF, no input parity check (a byte
//   with a parity or framing error arrives as received). The modes it had before the
//   opening are put back when its handle is closed.
// - Every call completes before it returns. Calls given an OVERLAPPED record complete
//   synchronously (TRUE at once, the record's event set, its result available through
//   GetOverlappedResult), which is one of the outcomes that overlapped calls may have.
// - WaitCommEvent blocks until a reported event arrives or the event mask is changed
//   (SetCommMask from another thread ends the wait with an empty event set). EV_RXCHAR
//   means a character was received; another program reading the device without a lock
//   may have taken it before ReadFile does. While bytes keep coming the reports are paced:
//   a wait after a drain of 1 to 511 bytes reports no sooner than 20 ms after the last
//   report (100 ms once the stream has lasted 200 ms), or sooner on a line fast enough to
//   bring 512 bytes meanwhile (the first byte after a quiet spell at once, a flood without
//   pause).
// - A device that goes away (an unplugged adapter, a closed pseudo-terminal master) makes
//   WaitCommEvent, ReadFile and WriteFile fail with ERROR_DEVICE_NOT_CONNECTED from then
//   on, at once, so that no loop waits on it forever or spins on a readiness that never
//   ends. Only POLLHUP, POLLERR or POLLNVAL, or a read or write failing with EIO or ENXIO,
//   count as going away. The handle stays valid until CloseHandle.
// - The device itself is a port::Port (port/Port.h): a port::SerialPort for a device path,
//   a network port for an rfc2217:// or tcp:// address. These calls are a thin adapter that
//   keeps the Win32 records, handles, events and errors over it.
// - GetLastError is per thread. The port's one errno table (port/PortError.h) gives the
//   kind of failure, and each kind one error (NotFound: ERROR_FILE_NOT_FOUND; AccessDenied,
//   Busy: ERROR_ACCESS_DENIED; HungUp: ERROR_DEVICE_NOT_CONNECTED; BadSetting:
//   ERROR_INVALID_PARAMETER; TimedOut: ERROR_TIMEOUT; any other: ERROR_GEN_FAILURE), so
//   ENOENT and ENODEV are ERROR_FILE_NOT_FOUND; EACCES, EPERM, EBUSY and EWOULDBLOCK
//   ERROR_ACCESS_DENIED; EIO, ENXIO and EPIPE ERROR_DEVICE_NOT_CONNECTED; EINVAL
//   ERROR_INVALID_PARAMETER. The errno and its text are kept with it; unexpected errors are
//   also reported on stderr.
#pragma once

#include "platform/core/WinTypes.h"
#include "platform/serial/SerialTypes.h"
#include "port/SerialPort.h"

#include <string>

// Failure contracts. Every call that fails sets the calling thread's last error and says
// which below, and what it leaves unchanged; a call that succeeds leaves the last error as
// it was, unless stated. "Quiet" means nothing is written to standard error; "reported"
// means one line there naming the device path and strerror(errno). A handle that names no
// object of the call's kind always fails quietly with ERROR_INVALID_HANDLE, a null record
// pointer with ERROR_INVALID_PARAMETER, and neither changes anything.

// The last error of the calling thread. SetLastError also forgets the errno and the text.
DWORD GetLastError();
void SetLastError(DWORD error);
// The errno behind the calling thread's last error, 0 when the failure had none (a bad
// handle, a bad record, a device already known to be gone).
int GetLastErrno();
// The last error in words, for a person: the failing step and strerror of the errno ("in
// use by another program: Resource temporarily unavailable", or just "Permission denied"
// for an open refused by the file system), else a text for the error code.
std::string GetLastErrorText();

// INVALID_HANDLE_VALUE on failure, always reported with the port name: ERROR_FILE_NOT_FOUND
// (no COM1..COM6 name or device path, no such device), ERROR_ACCESS_DENIED (permission, or held
// by another program), else the error of the failing step. Nothing is held after a failure:
// the device's modes, its exclusive mark and its lock are as the opening found them. Sets
// ERROR_SUCCESS on success.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// CreateFileA opens "COM<port>" as port::DevicePathOfPort (port/PortNames.h) names it.
// FALSE only for an unknown handle. A wait still running on a closed device ends.
BOOL CloseHandle(HANDLE handle);

// Events: the layer has manual-reset and auto-reset events; names are not supported.
// Null, quietly with ERROR_INVALID_PARAMETER, for a named event; nothing is created.
HANDLE CreateEventA(void* securityAttributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for an unknown handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// FALSE when the settings cannot be read, *dcb unchanged: quiet ERROR_DEVICE_NOT_CONNECTED
// for a device that went away, else reported with the error of tcgetattr.
BOOL GetCommState(HANDLE file, DCB* dcb);
// FALSE with the device's settings and modem lines unchanged: quietly with
// ERROR_INVALID_PARAMETER for a record a terminal cannot do, quietly with
// ERROR_DEVICE_NOT_CONNECTED for a device that went away, else reported when the device
// refuses it. Modem lines that cannot be switched do not fail it.
BOOL SetCommState(HANDLE file, const DCB* dcb);
// Never fails on a device (the kernel's queues have fixed sizes).
BOOL SetupComm(HANDLE file, DWORD inQueue, DWORD outQueue);
// FALSE when the queues cannot be discarded, both left as they were: quiet
// ERROR_DEVICE_NOT_CONNECTED for a device that went away, else reported.
BOOL PurgeComm(HANDLE file, DWORD flags);
// Waits until everything written has left the output queue (tcdrain; a pseudo-terminal
// hands bytes over at once). FALSE quietly with ERROR_DEVICE_NOT_CONNECTED for a device that
// went away, else reported.
BOOL FlushFileBuffers(HANDLE file);
// Never fails on a device.
BOOL SetCommTimeouts(HANDLE file, const COMMTIMEOUTS* timeouts);
BOOL GetCommMask(HANDLE file, DWORD* mask);
// FALSE, reported, only when a pending wait cannot be woken; the mask is changed all the
// same and the wait sees it when it next wakes.
BOOL SetCommMask(HANDLE file, DWORD mask);
// FALSE quietly with ERROR_DEVICE_NOT_CONNECTED once the device went away (and at once on
// every later call); reported when poll fails. *eventMask is 0 on failure; the mask and the
// device's queues are unchanged.
BOOL WaitCommEvent(HANDLE file, DWORD* eventMask, OVERLAPPED* overlapped);
// FALSE quietly, with the error of FIONREAD, when the input queue cannot be counted; *stat
// is then all zero. Reports no line errors: the terminal layer does not keep them apart
// from the data.
BOOL ClearCommError(HANDLE file, DWORD* errors, COMSTAT* stat);
// FALSE quietly with ERROR_DEVICE_NOT_CONNECTED once the device went away; other read
// errors are reported. *read is 0 on failure and no byte has left the input queue.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped);
// FALSE quietly with ERROR_TIMEOUT at the write time-out, quietly with
// ERROR_DEVICE_NOT_CONNECTED once the device went away, else reported; *written holds the
// bytes that did go out (they are not taken back), the rest was never written.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped);
// FALSE quietly with the completed operation's own error; *transferred holds its count
// either way, the record is unchanged.
BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait);
// FALSE quietly, the lines as they were: ERROR_INVALID_PARAMETER for another code, else the
// error of the ioctl.
BOOL EscapeCommFunction(HANDLE file, DWORD function);

namespace platform {
// The modem-control lines are switched by the port (port/SerialPort.h), where tests put a
// double in place of the ioctl: pseudo-terminals have none.
using port::ModemLineHook;
using port::SetModemLineHookForTest;
} // namespace platform
