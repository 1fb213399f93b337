// One radio packet on an open session, by the send rule (protocol/PacketFrames.h: the bare
// packet in Slave mode, the addressed SLIP frame in Master mode), and the wait for it to come
// back from an echoing far end: quorvane-cli send and the Python package's send_text and
// send_led.
#pragma once

#include "protocol/PacketFrames.h"
#include "session/PortSession.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace session {

// The packet sent on an open session (and with echo its echo awaited): kExitOk, or the exit
// code with the reason in failure (the write failed: kExitNoPort and nothing sent; no echo:
// kExitNoAnswer, kExitStopped, or kExitNoPort when the device went away).
struct SendOutcome
{
    int code = 0;
    std::string failure;
    std::vector<std::uint8_t> sent; // the bytes on the line, when the write succeeded
    std::optional<double> echoMs;
};
SendOutcome SendOnSession(PortSession& session, const protocol::AddressedFrame& frame, bool master, bool echo,
                          std::chrono::milliseconds echoWait);

} // namespace session
