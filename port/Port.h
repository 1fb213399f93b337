// What every kind of port does, for the dialog's serial stand-in and quorvane-cli alike: a
// serial device (SerialPort) or a serial device server over the network (NetworkPort), the
// kind picked by the path (port/MakePort.h).
// Each call's failure contract is the one SerialPort.h gives; NetworkPort.h says where a
// network port differs (what cannot travel over raw TCP).
#pragma once

#include "port/LineSettings.h"
#include "port/PortError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// The modem-control lines a port switches, as a set of bits.
enum ModemLine : unsigned { kDtr = 1u << 0, kRts = 1u << 1 };

// What a read brought.
struct ReadResult
{
    enum class Kind {
        Bytes,   // count > 0 bytes were read
        Nothing, // the time-out passed without a byte (also another reader took them first)
        HungUp,  // the device went away (status says how); bytes still queued were read first
        Failed,  // another failure (status)
    };
    Kind kind = Kind::Nothing;
    std::size_t count = 0;
    PortStatus status;
};

// What a wait saw.
enum class Readiness {
    Readable, // a byte is queued (another reader may still take it first)
    Woken,    // the caller's wake descriptor became readable (nothing of it is consumed)
    TimedOut, // the time-out passed
    HungUp,   // the device went away
    Failed,   // poll failed (the status says why)
};

// What a write did: count bytes went out (they are not taken back); status says why the
// rest did not.
struct WriteResult
{
    std::size_t count = 0;
    PortStatus status;
};

class Port
{
public:
    virtual ~Port() = default;

    // A device path, or a network port's URL (rfc2217://HOST:PORT, tcp://HOST:PORT).
    virtual PortStatus Open(std::string_view path) = 0;
    // Open for a caller that must not wait for the network: a network port returns at once
    // and opens in the background (NetworkPort.h says how a failure shows); any other port
    // opens as Open does.
    virtual PortStatus StartOpen(std::string_view path) { return Open(path); }
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual int Fd() const = 0;
    virtual const std::string& Path() const = 0;
    virtual bool HungUp() const = 0;

    virtual PortStatus GetLine(LineSettings& settings) const = 0;
    virtual PortStatus SetLine(const LineSettings& settings) = 0;
    virtual PortStatus SetModemLines(unsigned lines, bool raised) = 0;
    virtual PortStatus GetModemLines(unsigned& lines) const = 0;

    virtual ReadResult ReadAvailable(std::span<std::uint8_t> buffer) = 0;
    virtual ReadResult Read(std::span<std::uint8_t> buffer, int timeoutMs) = 0;
    virtual Readiness Wait(int timeoutMs, int wakeFd = -1, bool forInput = true, PortStatus* failure = nullptr) = 0;
    virtual WriteResult WriteAll(std::span<const std::uint8_t> bytes, int timeoutMs = -1) = 0;
    virtual PortStatus Drain() = 0;
    virtual PortStatus Purge(bool input, bool output) = 0;
    virtual PortStatus InputQueued(std::size_t& count) const = 0;
    virtual PortStatus OutputQueued(std::size_t& count) const = 0;

    // Things the operator should hear once per opening that are no failure (a request a
    // network server leaves unanswered, settings that cannot travel), taken from the port.
    virtual std::vector<std::string> TakeNotes() { return {}; }
    // Things only a detailed report says (a request to switch the modem lines or purge that
    // a network server left unanswered), taken from the port.
    virtual std::vector<std::string> TakeDetails() { return {}; }
    // Whether the port is reached over the network (waited for by retrying, not by
    // watching a device node).
    virtual bool OverNetwork() const { return false; }
};

} // namespace port
