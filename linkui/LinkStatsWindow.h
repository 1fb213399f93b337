// The "Link statistics" window: a non-modal window of the main dialog with the receiver's and the
// sender's figures, a plot of loss and round-trip time over the test, and "Reset",
// "Save..." (CSV or JSON) and "Close". It refreshes itself twice a second from the monitor.
//
// Usage:
//   ShowLinkStatsWindow(monitor, &clockMs, dialogWidget);   // opens it, or raises the one open
//
// The owner (the main dialog's window) owns the window: it takes input while the modal
// dialog runs, stays above it, opens beside it, and closes with it.
//
// The window is the one place besides platform/ where a feature of the dialog uses Qt; the
// header stays free of Qt so that the dialog reaches it through this one call. Its Qt
// object names (linkStatsWindow, the value labels' rx_* and echo_*) serve the tests.
#pragma once

namespace linkstats {
class LinkMonitor;
}
class QWidget;

void ShowLinkStatsWindow(linkstats::LinkMonitor& monitor, double (*clockMs)(), QWidget* owner);
