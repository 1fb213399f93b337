// What a port tells a recording of its traffic (capture/): each chunk the reader thread takes
// from the port, before it is handed to the owner; each message handed to the driver, after
// the write succeeded; and the port's close.
//
// Usage (the recorder's side):
//   port.SetTap(std::make_shared<MyTap>());   // from the next byte on
//   port.SetTap(nullptr);                     // no new calls; one under way may finish
//
// OnReceived runs on the reader thread, OnSent and OnClosed on the thread that writes or
// closes (the user-interface thread). A tap must not call back into the port, must not wait
// for the user-interface thread, and must return quickly: the reader waits for it.
#pragma once

#include <cstdint>
#include <span>

class CTrafficTap
{
public:
    virtual ~CTrafficTap() = default;
    virtual void OnReceived(std::span<const std::uint8_t> bytes) = 0;
    virtual void OnSent(std::span<const std::uint8_t> bytes) = 0;
    // The port closed (after its reader has left); the port drops the tap afterwards.
    virtual void OnClosed() = 0;
};
