/*
 * Finds the dialogs' controls as Qt widgets, whose object names are the resource ids in decimal,
 * and clicks them, so that the program's own handlers do the work. Success is then read from the
 * dialog's members, not from the clicks. A port has to be open before a mode is chosen, and all of
 * this needs the running event loop of the main dialog. The memory figures come from the kernel's
 * status file and from malloc's own counters.
 */
#include "bench/dialog/DialogAutomation.h"

#include "res/resource.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <malloc.h>
#include <pty.h>
#include <termios.h>

#include <cstdio>
#include <cstdlib>

#include <array>
#include <fstream>
#include <sstream>

namespace benchdialog {
namespace {
// Both arrays share one index: 9600 is at 3, and so is its radio button.
constexpr std::array<int, 6> kBaudRates = {1200, 2400, 4800, 9600, 19200, 38400};
constexpr std::array<int, 6> kBaudRadios = {IDC_PS_BAUD_1200, IDC_PS_BAUD_2400,  IDC_PS_BAUD_4800,
                                            IDC_PS_BAUD_9600, IDC_PS_BAUD_19200, IDC_PS_BAUD_38400};

QWidget* TopLevel(int templateId)
{
    const QString name = QString::number(templateId);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    return nullptr;
}

QAbstractButton* Button(QWidget* window, int id)
{
    // A null window gives null, so callers can pass on a failed lookup and test only the button.
    return window ? window->findChild<QAbstractButton*>(QString::number(id), Qt::FindDirectChildrenOnly) : nullptr;
}

long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon makes the whole field name match, not just its beginning. From "VmRSS:   5120 kB"
    // the stream skips the blanks, reads 5120 and stops at the unit.
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            std::istringstream in(line.substr(key.size()));
            long kb = 0;
            in >> kb;
            return kb;
        }
    }
    return 0;
}
} // namespace

// On false, mode keeps the value the caller gave it.
bool ParseMode(const std::string& name, Mode& mode)
{
    if (name == "slave")
        mode = Mode::Slave;
    else if (name == "master")
        mode = Mode::Master;
    else if (name == "setting")
        mode = Mode::Setting;
    else if (name == "none")
        mode = Mode::None;
    else
        return false;
    return true;
}

const char* ModeName(Mode mode)
{
    switch (mode) {
    case Mode::Slave:
        return "slave";
    case Mode::Master:
        return "master";
    case Mode::Setting:
        return "setting";
    case Mode::None:
        return "none";
    }
    return "?";
}

int BaudIndex(int baud)
{
    for (size_t i = 0; i < kBaudRates.size(); ++i)
        if (kBaudRates[i] == baud)
            return static_cast<int>(i);
    return -1;
}

QWidget* MainWindow()
{
    return TopLevel(IDD_QUORVANE_DIALOG);
}

bool OpenPort(CQuorvaneDlg& dlg, int baudIndex)
{
    QWidget* window = MainWindow();
    QAbstractButton* portSetting = Button(window, IDC_PORT_SETTING);
    if (!portSetting || baudIndex < 0 || baudIndex >= static_cast<int>(kBaudRadios.size()))
        return false;
    // The Port Setting dialog runs its own modal loop inside the click; this timer answers
    // it from there and stops as soon as it has.
    auto* answer = new QTimer(window);
    answer->setInterval(1);
    QObject::connect(answer, &QTimer::timeout, [answer, baudIndex] {
        QWidget* ps = TopLevel(IDD_PORT_SETTING);
        if (!ps)
            return;
        // Stopped before the clicks, so that an event loop started by one of them cannot run this
        // answer a second time.
        answer->stop();
        for (int id : {IDC_PS_COM1, kBaudRadios[static_cast<size_t>(baudIndex)], IDC_PS_DATA_8, IDC_PS_PARITY_NONE,
                       IDC_PS_STOP_1})
            if (QAbstractButton* radio = Button(ps, id))
                radio->click();
        if (QAbstractButton* ok = Button(ps, IDOK))
            ok->click();
        // Deleted later because the timer is still emitting the signal that runs this lambda.
        answer->deleteLater();
    });
    // Must start before the click, which returns only when the modal dialog has ended.
    answer->start();
    portSetting->click();
    return dlg.m_port.m_hComm != nullptr;
}

bool ChooseMode(CQuorvaneDlg& dlg, Mode mode)
{
    QWidget* window = MainWindow();
    QAbstractButton* master = Button(window, IDC_MASTER);
    if (!master)
        return false;
    const bool wantMaster = mode == Mode::Master;
    // A click runs the box's handler; setChecked alone would not emit clicked.
    if (master->isChecked() != wantMaster)
        master->click();
    switch (mode) {
    case Mode::Slave:
        return dlg.m_nMode == MODE_SLAVE;
    case Mode::Master:
        return dlg.m_nMode == MODE_MASTER;
    case Mode::Setting:
        if (QAbstractButton* read = Button(window, IDC_READ); read && read->isEnabled())
            read->click();
        return dlg.m_nMode == MODE_SETTING;
    case Mode::None:
        dlg.m_nMode = MODE_NONE;
        return true;
    }
    return false;
}

bool OpenCom1PseudoTerminal(int& master, int& slave)
{
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return false;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    // Raw mode turns off echo and CR/LF translation, which would alter binary packets.
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    setenv("QUORVANE_COM1", name, 1);
    return true;
}

long ResidentKb()
{
    return StatusKb("VmRSS");
}

long PeakResidentKb()
{
    return StatusKb("VmHWM");
}

MemorySample SampleMemory()
{
    MemorySample m;
    m.rssKb = StatusKb("VmRSS");
    m.anonKb = StatusKb("RssAnon");
    m.fileKb = StatusKb("RssFile");
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps separately are counted in hblkhd, not in uordblks: 3 MiB and 1
    // MiB give 4096 kB.
    m.heapInUseKb = static_cast<long>((info.uordblks + info.hblkhd) / 1024);
    return m;
}
} // namespace benchdialog
