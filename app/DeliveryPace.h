// The delivery pace: how often received bytes are handed to the dialog and how often the
// dialog paints them. The figures are the dialog's, one constant each; the layers that apply
// them know none of them: the reader's rest (platform/serial/ReceivePace.h), the hand-over's
// linger (platform/core/HandOverPace.h) and the pictures' cadence with the traffic texts'
// intervals (platform/mfc/RepaintPace.h).
//
// The principle: a wake-up costs about the same whatever it carries, and nobody sees a byte
// before the next picture. So a steady stream is delivered once per picture and the delivery
// paints it; what follows a quiet spell (a reply, a click) is handled and painted at once; a
// busy line is never held back, and a stream of hand-overs is taken in one pass.
// Why each figure is what it is: docs/performance.md, "The delivery pace".
#pragma once

#include "platform/core/HandOverPace.h"
#include "platform/mfc/RepaintPace.h"
#include "platform/serial/ReceivePace.h"

#include <chrono>
#include <cstdint>

namespace delivery_pace {

// The pictures: at most one per interval, each within the slack of its time. A steady
// stream is reported once per picture, and a pane of received bytes rebuilt at most once
// per picture; a counter label changes at most every kLabelInterval.
inline constexpr std::chrono::milliseconds kPictureInterval{100};
inline constexpr std::chrono::milliseconds kPictureSlack{10};
inline constexpr std::chrono::milliseconds kLabelInterval{40};

// The reader's rest: while bytes keep coming, a report at most every kReportPace; a stream
// whose reports have kept coming for kSteadyAfter is steady; a drain of kBusyLineBytes or
// more marks a busy line.
inline constexpr std::chrono::milliseconds kReportPace{20};
inline constexpr std::chrono::milliseconds kSteadyAfter{200};
inline constexpr std::int64_t kBusyLineBytes = 512;

// The hand-over: the user-interface thread lingers for a streaming sender's next message,
// spinning first, within a budget per pass.
inline constexpr std::chrono::microseconds kLinger{300};
inline constexpr std::chrono::microseconds kSpin{40};
inline constexpr std::chrono::milliseconds kPassBudget{10};

// The figures as each layer takes them.
platform::ReceivePaceFigures ReceiveFigures();
platform::RepaintCadence Cadence();
platform::HandOverPace HandOver();

// Gives the figures to the layers. Before the port is opened and the windows are made, on
// the user-interface thread; again is harmless.
void Apply();

} // namespace delivery_pace
