// How the user-interface thread takes a stream of messages from another thread (the message
// core, platform/core/Message.cpp). The figures are the program's; this says what each does.
//
// Once its queue has run dry, the user-interface thread waits up to `linger` for the next
// message rather than go back to its event loop, but only while messages follow the answers
// to their predecessors within `linger` (a sender streaming), and only until its pass of
// delivering has lasted `passBudget`, so that painting, timers and input keep their turn.
// While streaming, both sides spin for up to `spin` before they sleep: the user-interface
// thread for the next message, the sender for its answer. A thread that is not streaming
// never lingers and never spins.
#pragma once

#include <chrono>

namespace platform {

// All zero (the default): no lingering and no spinning; each pass of delivering takes what is
// queued and returns to the event loop.
struct HandOverPace
{
    std::chrono::nanoseconds linger{0};
    std::chrono::nanoseconds spin{0}; // at most linger
    std::chrono::nanoseconds passBudget{0};
};

// From any thread; it holds for the messages delivered from then on.
void SetHandOverPace(const HandOverPace& pace);

} // namespace platform
