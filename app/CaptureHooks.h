// The dialog's traffic recording: the window-menu entry "트래픽 기록(&R)...", checked while a
// recording runs. Chosen, it asks for a file (a name with the date and time is offered) and
// records every unit on the port's line into it (pcapng, docs/capture.md) until it is chosen
// again or the port closes. A file that cannot be written ends the recording with a message;
// the port goes on as before. A device that goes away and comes back by itself does not end
// it: the recording waits with the dialog and goes on into the same file.
//
// Usage (the dialog's hooks, one line each):
//   AppendCaptureMenuItem(*pSysMenu);          // OnInitDialog
//   ToggleCapture(*this, m_port);              // OnSysCommand, IDM_CAPTURE
//   HoldCaptureOverHangUp();                   // the device went away, before the port closes
//   ResumeCaptureAfterReconnect();             // the same port open again
//   EndHeldCapture();                          // the operator chose a port meanwhile
//
// Nothing here waits for the disk: a stopped recording's file is finished by its writer
// thread, and the program's end waits for that (a few seconds at most).
//
// One recording per process, like the link statistics: the program has one port.
#pragma once

#include <functional>
#include <string>

class CMenu;
class CWnd;
class CRS232;

inline constexpr char8_t kCaptureMenuText[] = u8"트래픽 기록(&R)...";

void AppendCaptureMenuItem(CMenu& menu);
void ToggleCapture(CWnd& dialog, CRS232& port);
bool CaptureRunning();
void HoldCaptureOverHangUp();
void ResumeCaptureAfterReconnect();
void EndHeldCapture();

// The question for the file: given the offered path, the chosen one, or an empty string when
// the operator cancels. By default a save-file dialog owned by the main dialog; tests and
// automation set their own and get the previous one back.
using CaptureFileChooser = std::function<std::string(CWnd& dialog, const std::string& offered)>;
CaptureFileChooser SetCaptureFileChooser(CaptureFileChooser chooser);

// The offered file name: quorvane-YYYYMMDD-HHMMSS.pcapng, local time.
std::string CaptureFileNameNow();
