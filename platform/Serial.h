// The serial half of the platform layer: kernel-object handles, manual-reset events and
// serial devices, with the calls and records that the serial port code makes, over POSIX
// terminals.
//
// Principles of operation
// - "COMn" opens the path named by the environment variable QUORVANE_COMn when it is set,
//   else /dev/ttyS<n-1>. The device is held exclusively: first an flock (which also holds
//   against root and against other programs that lock, such as picocom), then TIOCEXCL
//   (against programs that do not lock), set only once the lock is held and cleared again
//   at the close and on every failed open. A failed open prints the path and the reason on
//   stderr.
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
//   a wait after a drain of 1 to 255 bytes reports no sooner than 20 ms after the last
//   report, or sooner on a line fast enough to bring 256 bytes meanwhile (the first byte
//   after a quiet spell at once, a flood without pause).
// - A device that goes away (an unplugged adapter, a closed pseudo-terminal master) makes
//   WaitCommEvent, ReadFile and WriteFile fail with ERROR_DEVICE_NOT_CONNECTED from then
//   on, at once, so that no loop waits on it forever or spins on a readiness that never
//   ends. Only POLLHUP, POLLERR or POLLNVAL, or a read or write failing with EIO or ENXIO,
//   count as going away. The handle stays valid until CloseHandle.
// - GetLastError is per thread; inside the layer errno is reported on stderr.
#pragma once

#include "platform/WinTypes.h"

#include <functional>
#include <string>

// Errors reported by GetLastError.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
inline constexpr DWORD ERROR_TIMEOUT = 1460;

// CreateFileA.
inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

inline constexpr DWORD MAXDWORD = 0xFFFFFFFF;

// DCB values.
inline constexpr BYTE NOPARITY = 0;
inline constexpr BYTE ODDPARITY = 1;
inline constexpr BYTE EVENPARITY = 2;
inline constexpr BYTE MARKPARITY = 3;
inline constexpr BYTE SPACEPARITY = 4;
inline constexpr BYTE ONESTOPBIT = 0;
inline constexpr BYTE ONE5STOPBITS = 1;
inline constexpr BYTE TWOSTOPBITS = 2;
inline constexpr DWORD DTR_CONTROL_DISABLE = 0;
inline constexpr DWORD DTR_CONTROL_ENABLE = 1;
inline constexpr DWORD RTS_CONTROL_DISABLE = 0;
inline constexpr DWORD RTS_CONTROL_ENABLE = 1;
inline constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;

// Events of SetCommMask and WaitCommEvent. Only EV_RXCHAR is ever reported.
inline constexpr DWORD EV_RXCHAR = 0x0001;

// PurgeComm.
inline constexpr DWORD PURGE_TXABORT = 0x0001;
inline constexpr DWORD PURGE_RXABORT = 0x0002;
inline constexpr DWORD PURGE_TXCLEAR = 0x0004;
inline constexpr DWORD PURGE_RXCLEAR = 0x0008;

// EscapeCommFunction.
inline constexpr DWORD SETRTS = 3;
inline constexpr DWORD CLRRTS = 4;
inline constexpr DWORD SETDTR = 5;
inline constexpr DWORD CLRDTR = 6;

// The device-control record: the line's speed, character format and flow control.
struct DCB
{
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    // Check parity of received characters. Read back from the device's INPCK; a terminal
    // cannot check without turning damaged bytes into zeros, so SetCommState never sets it.
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};

// Time-outs in milliseconds. Reads never wait (they take what the driver holds); a write
// ends after WriteTotalTimeoutMultiplier * count + WriteTotalTimeoutConstant, or never
// when both are 0.
struct COMMTIMEOUTS
{
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

// The device's status: bytes waiting in the input and output queues.
struct COMSTAT
{
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;
    DWORD cbOutQue;
};

// An asynchronous-I/O record: the file position, the outcome, and an event that is set
// when the operation completes.
struct OVERLAPPED
{
    std::uintptr_t Internal;     // the outcome's error code
    std::uintptr_t InternalHigh; // bytes transferred
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

// Failure contracts. Every call that fails sets the calling thread's last error and says
// which below; a call that succeeds leaves it as it was, unless stated. "Quiet" means
// nothing is written to standard error; "reported" means one line there naming the device
// path and strerror(errno). A handle that names no object of the call's kind always fails
// quietly with ERROR_INVALID_HANDLE; a null record pointer with ERROR_INVALID_PARAMETER.

// The last error of the calling thread.
DWORD GetLastError();
void SetLastError(DWORD error);

// INVALID_HANDLE_VALUE on failure, always reported with the port name: ERROR_FILE_NOT_FOUND
// (no COMn name, no such device), ERROR_ACCESS_DENIED (permission, or held by another
// program), else the error of the failing step. Sets ERROR_SUCCESS on success.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// The device that CreateFileA opens for "COM<port>": $QUORVANE_COM<port> when set and not
// empty, else /dev/ttyS<port-1>. Never fails; the device may not exist.
std::string DevicePathOfPort(int port);
// FALSE only for an unknown handle. A wait still running on a closed device ends.
BOOL CloseHandle(HANDLE handle);

// Events: the layer has manual-reset and auto-reset events; names are not supported.
// Null, quietly with ERROR_INVALID_PARAMETER, for a named event.
HANDLE CreateEventA(void* securityAttributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for an unknown handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// FALSE when the settings cannot be read: quiet ERROR_DEVICE_NOT_CONNECTED for a device
// that went away, else reported with the error of tcgetattr.
BOOL GetCommState(HANDLE file, DCB* dcb);
// FALSE quietly with ERROR_INVALID_PARAMETER for a record a terminal cannot do (device
// unchanged), quietly with ERROR_DEVICE_NOT_CONNECTED for a device that went away, else
// reported when the device refuses it. Modem lines that cannot be switched do not fail it.
BOOL SetCommState(HANDLE file, const DCB* dcb);
// Never fails on a device (the kernel's queues have fixed sizes).
BOOL SetupComm(HANDLE file, DWORD inQueue, DWORD outQueue);
// FALSE when the queues cannot be discarded: quiet ERROR_DEVICE_NOT_CONNECTED for a device
// that went away, else reported.
BOOL PurgeComm(HANDLE file, DWORD flags);
// Waits until everything written has left the output queue (tcdrain; a pseudo-terminal
// hands bytes over at once). FALSE quietly with ERROR_DEVICE_NOT_CONNECTED for a device that
// went away, else reported.
BOOL FlushFileBuffers(HANDLE file);
// Never fails on a device.
BOOL SetCommTimeouts(HANDLE file, const COMMTIMEOUTS* timeouts);
BOOL GetCommMask(HANDLE file, DWORD* mask);
// FALSE, reported, only when a pending wait cannot be woken.
BOOL SetCommMask(HANDLE file, DWORD mask);
// FALSE quietly with ERROR_DEVICE_NOT_CONNECTED once the device went away (and at once on
// every later call); reported when poll fails. *eventMask is 0 on failure.
BOOL WaitCommEvent(HANDLE file, DWORD* eventMask, OVERLAPPED* overlapped);
// FALSE quietly, with the error of FIONREAD, when the input queue cannot be counted.
// Reports no line errors: the terminal layer does not keep them apart from the data.
BOOL ClearCommError(HANDLE file, DWORD* errors, COMSTAT* stat);
// FALSE quietly with ERROR_DEVICE_NOT_CONNECTED once the device went away; other read
// errors are reported. *read is 0 on failure.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped);
// FALSE quietly with ERROR_TIMEOUT at the write time-out, quietly with
// ERROR_DEVICE_NOT_CONNECTED once the device went away, else reported; *written holds the
// bytes that did go out.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped);
// FALSE quietly with the completed operation's own error.
BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait);
// FALSE quietly: ERROR_INVALID_PARAMETER for another code, else the error of the ioctl.
BOOL EscapeCommFunction(HANDLE file, DWORD function);

namespace platform {
// The modem-control lines are switched through one call, ioctl(fd, request, &bits) with
// TIOCMBIS / TIOCMBIC (and TIOCMGET to read them). Pseudo-terminals have no modem lines,
// so tests put a double in its place that records the calls and keeps line states. The
// hook returns what ioctl would (0, or -1 with errno set). A null hook restores ioctl.
using ModemLineHook = std::function<int(int fd, unsigned long request, int& bits)>;
ModemLineHook SetModemLineHookForTest(ModemLineHook hook);
} // namespace platform
