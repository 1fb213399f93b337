#include "app/DeliveryPace.h"

#include "protocol/PortTables.h"

namespace delivery_pace {
namespace {
// A steady drain at the fastest line the dialog opens (38400 bit/s, ten bits a byte: 384
// bytes a picture) stays below the busy-line mark, so that a steady stream stays paced.
static_assert(protocol::g_anBaudRates.back() / 10 * kPictureInterval.count() / 1000 < kBusyLineBytes);
static_assert(kSpin <= kLinger);
} // namespace

platform::ReceivePaceFigures ReceiveFigures()
{
    platform::ReceivePaceFigures figures;
    figures.pace = kReportPace;
    figures.steadyPace = kPictureInterval;
    figures.steadyAfter = kSteadyAfter;
    // Longer than a steady report's interval: its pace, and the wait for a byte after it.
    figures.streamGap = kPictureInterval + kReportPace;
    figures.busyLineBytes = kBusyLineBytes;
    return figures;
}

platform::RepaintCadence Cadence()
{
    return {kPictureInterval, kPictureSlack, kPictureInterval, kLabelInterval};
}

platform::HandOverPace HandOver()
{
    return {kLinger, kSpin, kPassBudget};
}

void Apply()
{
    platform::SetReceivePace(ReceiveFigures());
    platform::SetRepaintCadence(Cadence());
    platform::SetHandOverPace(HandOver());
}

} // namespace delivery_pace
