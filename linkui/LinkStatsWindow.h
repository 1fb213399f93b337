// The "Link statistics" window: a non-modal top-level window with the receiver's and the
// sender's figures, a plot of loss and round-trip time over the test, and "Reset",
// "Save..." (CSV or JSON) and "Close". It refreshes itself twice a second from the monitor.
//
// Usage:
//   ShowLinkStatsWindow(monitor, &clockMs);   // opens it, or raises it when already open
//
// The window is the one place besides platform/ where a feature of the dialog uses Qt; the
// header stays free of Qt so that the dialog reaches it through this one call. Its Qt
// object names (linkStatsWindow, the value labels' rx_* and echo_*) serve the tests.
#pragma once

class LinkMonitor;

void ShowLinkStatsWindow(LinkMonitor& monitor, double (*clockMs)());
