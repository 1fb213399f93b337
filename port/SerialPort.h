// A serial port on a POSIX terminal device: opening and holding the device, its line
// settings, reading with a time-out, writing everything, draining, purging and the modem
// lines. Plain C++ and POSIX; the Win32 stand-in (platform/serial) and quorvane-cli are
// clients of it.
//
// Principles of operation
// - The device is held exclusively from Open to Close: first an flock (which also holds
//   against root and against other programs that lock, such as picocom and minicom), then
//   TIOCEXCL (against programs that do not lock), set only once the lock is held and only
//   when no other holder set it, and cleared at the close.
// - The device is in raw mode from the opening, without flow control, as a serial port's
//   driver keeps its line: no line editing, no echo, no XON/XOFF, no input parity check (a
//   byte with a parity or framing error arrives as received). The modes it had before the
//   opening are put back at the close.
// - A device that goes away (an unplugged adapter, a closed pseudo-terminal master) is a
//   hang-up: POLLHUP, POLLERR or POLLNVAL from poll, or EIO, ENXIO or EPIPE from a read or
//   a write. Once seen, every later wait and write fails with HungUp at once, and a read
//   once nothing queued is left, so no loop waits on the device forever or spins on a
//   readiness that never ends. The port stays open (and the device held) until Close.
// - Reads, writes and the queries may run on one thread while another writes or asks; Open,
//   Close and moves need the port to themselves.
//
// Failure contracts. Every call returns a PortStatus (or a result holding one): Ok, or the
// kind, the errno and a text (PortError.h). A call on a port that is not open fails with
// NotOpen and changes nothing. Nothing here writes to standard error: the caller decides
// what the operator sees.
#pragma once

#include "port/LineSettings.h"
#include "port/Port.h"
#include "port/PortError.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <termios.h>

namespace port {

class SerialPort final : public Port
{
public:
    SerialPort() = default;
    ~SerialPort() override; // Close()
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept; // closes this port first
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens and holds the device at path (O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, flock,
    // TIOCEXCL), saves its modes and puts it into raw mode. Closes the port first if open.
    // On failure the port stays closed and nothing of the device is held or changed: its
    // modes, its exclusive mark and its lock are as the opening found them. Failures, with
    // their texts: the open itself (strerror alone: NotFound, AccessDenied, ...), "in use by
    // another program: ..." (Busy, the flock is held elsewhere), "flock: ...", "TIOCEXCL:
    // ...", "not a terminal: ..." (NotATerminal), "tcsetattr: ...".
    PortStatus Open(std::string_view path) override;
    // Restores the modes found at the opening and the exclusive mark, unlocks and closes.
    // Never fails (on a device that went away there is nothing left to restore); a closed
    // port stays closed. Idempotent.
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    // The descriptor, for a caller's poll loop (-1 when closed). Readable when bytes are
    // queued; POLLHUP/POLLERR when the device went away. Owned by the port: do not close it.
    int Fd() const override { return m_fd; }
    // The path given to Open (empty when closed).
    const std::string& Path() const override { return m_path; }
    // Whether a hang-up has been seen (sticky until Close: Wait and WriteAll then fail at
    // once; reads still hand over what was queued).
    bool HungUp() const override { return m_hungUp.load(); }

    // The line as the device has it now. On failure *settings is unchanged: HungUp for a
    // device that went away, else the failure of tcgetattr.
    PortStatus GetLine(LineSettings& settings) const override;
    // Puts the line into raw mode with these settings. On failure the previous settings stay
    // in force: BadSetting (no errno) for a speed outside the standard ones or data bits
    // outside 5..8, checked after reading the device's modes (so a device that went away
    // fails with HungUp first); else the failure of tcgetattr or tcsetattr.
    PortStatus SetLine(const LineSettings& settings) override;

    // Raises (raised true) or drops the lines in one ioctl (TIOCMBIS / TIOCMBIC). On failure
    // the lines are as they were (the ioctl's failure; pseudo-terminals have no modem lines
    // and fail with NotATerminal or BadSetting).
    PortStatus SetModemLines(unsigned lines, bool raised) override;
    // The lines now raised (TIOCMGET). On failure *lines is unchanged.
    PortStatus GetModemLines(unsigned& lines) const override;

    // Reads what is queued now, up to buffer.size(), without waiting. Bytes, or Nothing when
    // none are queued; HungUp when the read itself says so (EIO, ENXIO, EPIPE) or, once a
    // hang-up was seen, when nothing is left: bytes queued before the device went away are
    // still handed over. A hung-up terminal that reads as end of file reads as Nothing until
    // Wait or Read sees its hang-up. On failure no byte has left the input queue.
    ReadResult ReadAvailable(std::span<std::uint8_t> buffer) override;
    // Waits up to timeoutMs (-1: no limit, 0: not at all) for bytes and reads them, up to
    // buffer.size(). Bytes, Nothing at the time-out, HungUp when the device went away
    // (queued bytes are read before the hang-up is reported). On failure no byte has left
    // the input queue.
    ReadResult Read(std::span<std::uint8_t> buffer, int timeoutMs) override;
    // Waits up to timeoutMs (-1: no limit) until a byte is queued (forInput; without it only
    // a hang-up ends the wait), the device goes away, or wakeFd (-1: none) becomes
    // readable. Consumes nothing. wakeFd wins over everything (a caller's stop request is
    // taken first; the hang-up is still there for the next call), a hang-up over input.
    // Failed with the status of poll; the device is unchanged.
    Readiness Wait(int timeoutMs, int wakeFd = -1, bool forInput = true, PortStatus* failure = nullptr) override;

    // Writes all of bytes, waiting (poll) while the output queue is full, for at most
    // timeoutMs in all (-1: no limit). count says how many went out; the rest was never
    // written. Failures: TimedOut (no errno text: "timed out"), HungUp, else the failure of
    // the write.
    WriteResult WriteAll(std::span<const std::uint8_t> bytes, int timeoutMs = -1) override;
    // Waits until everything written has left the output queue (tcdrain; a pseudo-terminal
    // hands bytes over at once). On failure some bytes may still be queued.
    PortStatus Drain() override;
    // Discards the bytes received and not yet read (input), written and not yet sent
    // (output), or both. On failure both queues are as they were.
    PortStatus Purge(bool input, bool output) override;
    // The bytes waiting in the input queue (FIONREAD) / the output queue (TIOCOUTQ). On
    // failure count is unchanged.
    PortStatus InputQueued(std::size_t& count) const override;
    PortStatus OutputQueued(std::size_t& count) const override;

private:
    // Notes a hang-up when status is one, and returns status.
    PortStatus Noted(PortStatus status) const;

    int m_fd = -1;
    std::string m_path;
    termios m_found{};              // the modes as the opening found them, put back at the close
    bool m_markedExclusive = false; // TIOCEXCL was set by this opening
    mutable std::atomic<bool> m_hungUp{false};
};

// The modem-control lines are switched through one call, ioctl(fd, request, &bits) with
// TIOCMBIS / TIOCMBIC (and TIOCMGET to read them). Pseudo-terminals have no modem lines,
// so tests put a double in its place that records the calls and keeps line states. The
// hook returns what ioctl would (0, or -1 with errno set). A null hook restores ioctl.
using ModemLineHook = std::function<int(int fd, unsigned long request, int& bits)>;
ModemLineHook SetModemLineHookForTest(ModemLineHook hook);

} // namespace port
