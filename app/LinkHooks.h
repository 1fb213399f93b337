// The dialog's link statistics: one LinkMonitor for the process, fed from the transmit
// test's tick (each test packet sent) and from the packet dispatcher (each complete packet
// received, in Slave and Master mode alike), and the "Link statistics" window that shows it.
//
// Usage (the dialog's hooks, one line each):
//   NoteTestPacketSent(frame.Packet());
//   NotePacketReceived(packet);
//   OpenLinkStatsWindow(this);   // owned by the dialog
//
// One monitor per process, like the packet parser: the program has one port and one test.
// The hooks only read the packets; they change nothing that is sent or shown in the dialog.
#pragma once

#include "link/LinkMonitor.h"

#include <cstdint>
#include <span>

linkstats::LinkMonitor& TheLinkMonitor();
// Milliseconds on the steady clock: the time the hooks and the window give the monitor.
double LinkClockMs();

void NoteTestPacketSent(std::span<const std::uint8_t> packet);
void NotePacketReceived(std::span<const std::uint8_t> packet);
class CWnd;
void OpenLinkStatsWindow(CWnd* owner);
