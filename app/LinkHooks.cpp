/*
 * Stamps each sent or received packet with one steady clock and hands it to a single process-wide
 * monitor, which the statistics window is given together with that clock.
 */
#include "app/LinkHooks.h"

#include "linkui/LinkStatsWindow.h"
#include "platform/mfc/Wnd.h"

#include <QWidget>

#include <chrono>

linkstats::LinkMonitor& TheLinkMonitor()
{
    // Built on the first call, whichever hook makes it.
    static linkstats::LinkMonitor monitor;
    return monitor;
}

double LinkClockMs()
{
    using Ms = std::chrono::duration<double, std::milli>;
    // The double representation keeps fractions of a millisecond.
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void NoteTestPacketSent(std::span<const std::uint8_t> packet)
{
    TheLinkMonitor().OnTestPacketSent(packet, LinkClockMs());
}

void NotePacketReceived(std::span<const std::uint8_t> packet)
{
    TheLinkMonitor().OnPacketReceived(packet, LinkClockMs());
}

void OpenLinkStatsWindow(CWnd* owner)
{
    QWidget* widget = owner != nullptr ? owner->GetWidget() : nullptr;
    ShowLinkStatsWindow(TheLinkMonitor(), &LinkClockMs, widget != nullptr ? widget->window() : nullptr);
}
