// What a port tells a recording of its traffic: each run of bytes read from the port, before
// it is handed on; each message handed to the driver, after the write succeeded; and the
// port's close. The dialog's port (comm/RS232) and the module session (session/PortSession) both
// feed their taps through this interface, and RecordingTap is the one rule by which a
// recording turns those calls into a capture's units.
//
// Usage (the dialog's port):
//   port.SetTap(std::make_shared<MyTap>());   // from the next byte on
//   port.SetTap(nullptr);                     // no new calls; one under way may finish
//
// In the dialog OnReceived runs on the reader thread, OnSent and OnClosed on the thread that
// writes or closes (the user-interface thread); in a module session all three run on the
// session's thread. A tap must not call back into the port, must not wait for another
// thread, and must return quickly: the reader waits for it.
#pragma once

#include "capture/Recorder.h"

#include <cstdint>
#include <span>

namespace capture {

class TrafficTap
{
public:
    virtual ~TrafficTap() = default;
    virtual void OnReceived(std::span<const std::uint8_t> bytes) = 0;
    virtual void OnSent(std::span<const std::uint8_t> bytes) = 0;
    // The port closed (after its reader has left); the port drops the tap afterwards.
    virtual void OnClosed() {}
};

// A port's traffic as units of one interface of a recorder: each run of bytes read is a piece
// of the inbound stream (the recorder cuts it into frames, packets and lines), each message
// written one outbound unit (one write is one frame, packet or setting line).
class RecordingTap : public TrafficTap
{
public:
    RecordingTap(Recorder& recorder, std::uint32_t interface) : m_recorder(recorder), m_interface(interface) {}
    void OnReceived(std::span<const std::uint8_t> bytes) override
    {
        m_recorder.Record(m_interface, Direction::Inbound, bytes, Boundary::Continues);
    }
    void OnSent(std::span<const std::uint8_t> bytes) override
    {
        m_recorder.Record(m_interface, Direction::Outbound, bytes, Boundary::Ends);
    }

private:
    Recorder& m_recorder;
    std::uint32_t m_interface;
};

} // namespace capture
