// Plays the operator of the real main dialog for the benchmark programs: presses "Port
// Setting", answers the Port Setting dialog, and chooses the mode, through the controls
// alone (found by their ids, as tests find them). Also reads the process's own CPU time
// and resident memory.
#pragma once

#include "app/QuorvaneDlg.h"

#include <QWidget>

#include <string>

namespace benchdialog {
// What the dialog decodes received bytes as.
enum class Mode { Slave, Master, Setting, None };

// "slave", "master", "setting", "none"; false for anything else.
bool ParseMode(const std::string& name, Mode& mode);
const char* ModeName(Mode mode);

// The index of a baud rate among the Port Setting dialog's buttons (1200 .. 38400), or -1.
int BaudIndex(int baud);

// The visible main dialog window, or null.
QWidget* MainWindow();

// Presses "Port Setting" and answers the dialog with COM1 and the given baud index, 8
// data bits, no parity, 1 stop bit. Returns once the dialog has handled OK; true when the
// port is open.
bool OpenPort(CQuorvaneDlg& dlg, int baudIndex);

// Puts the open dialog into a mode the way an operator would: the Master box for Slave
// and Master, "Read" for setting mode (the port must run at 9600 8-N-1). No control
// gives the dialog "no mode" with an open port; for None the member is set directly.
bool ChooseMode(CQuorvaneDlg& dlg, Mode mode);

// A pseudo-terminal in raw mode, its slave named by QUORVANE_COM1; false (the reason on
// standard error) when none can be made.
bool OpenCom1PseudoTerminal(int& master, int& slave);

// VmRSS and VmHWM of this process in kB.
long ResidentKb();
long PeakResidentKb();

// Where resident memory lies: anonymous pages (heap, stacks), pages of mapped files (the
// program, its libraries, fonts), and the bytes that malloc has handed out and not got back.
struct MemorySample
{
    long rssKb = 0;
    long anonKb = 0;
    long fileKb = 0;
    long heapInUseKb = 0;
};
MemorySample SampleMemory();
} // namespace benchdialog
