#include "app/CaptureHooks.h"

#include "comm/PortRecording.h"
#include "platform/core/Codepage.h"
#include "platform/core/MessageBox.h"
#include "platform/core/MessageQueue.h"
#include "platform/mfc/Afx.h"
#include "res/resource.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

#include <chrono>
#include <ctime>

namespace {
// How long the program's end waits for the writers still finishing a file: a stopped
// recording has at most 16 MiB left, which a working disk writes in well under this.
constexpr std::chrono::seconds kExitWait{10};

struct Capture
{
    std::shared_ptr<CPortRecording> recording;
    std::uint64_t serial = 0; // of the recording running: a late end of an earlier one is told apart
    CWnd* dialog = nullptr;
    QPointer<QWidget> widget; // the dialog's window: gone when the dialog is

    ~Capture()
    {
        // The program ends (the port closed with the dialog, or the recording waits for a
        // device): the writers finish their files, within a bound.
        recording.reset();
        capture::Recorder::WaitForWriters(kExitWait);
    }
};

Capture& Current()
{
    static Capture capture;
    return capture;
}

std::string AskWithDialog(CWnd& dialog, const std::string& offered)
{
    // Owned by the main dialog, which runs modal: a window of its own would be blocked.
    const QString path = QFileDialog::getSaveFileName(dialog.GetWidget(), QString::fromUtf8(u8"트래픽 기록"),
                                                      QString::fromStdString(offered),
                                                      QString::fromUtf8(u8"pcapng 파일 (*.pcapng);;모든 파일 (*)"));
    return path.toStdString();
}

CaptureFileChooser& Chooser()
{
    static CaptureFileChooser chooser = AskWithDialog;
    return chooser;
}

void SetChecked(CWnd* dialog, bool checked)
{
    if (CMenu* menu = dialog ? dialog->GetSystemMenu(FALSE) : nullptr)
        menu->CheckMenuItem(IDM_CAPTURE, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void ShowMessage(const QString& text)
{
    AfxMessageBox(QStringToCp949(text).c_str(), MB_OK | MB_ICONWARNING);
}

// The running recording ends here, without waiting: its writer finishes the file.
void EndCurrent()
{
    Capture& c = Current();
    if (!c.recording)
        return;
    c.recording->Stop();
    c.recording.reset();
    if (!c.widget.isNull())
        SetChecked(c.dialog, false);
}

// A recording ended by itself: the port closed (an empty reason), or the file could not be
// written, also one the operator had stopped already, while its writer finished it. Runs on
// the user-interface thread, queued, so never inside the port's close or a recorder's thread.
void Ended(std::uint64_t serial, const std::string& reason)
{
    Capture& c = Current();
    const bool current = c.recording && c.serial == serial;
    if (current)
        EndCurrent();
    if (!reason.empty() && !c.widget.isNull())
        ShowMessage(QString::fromUtf8(u8"트래픽 기록을 멈췄습니다. 파일에 쓸 수 없습니다: ") +
                    QString::fromLocal8Bit(reason.c_str()));
}
} // namespace

void AppendCaptureMenuItem(CMenu& menu)
{
    menu.AppendMenu(MF_STRING, IDM_CAPTURE, CString(kCaptureMenuText));
}

bool CaptureRunning()
{
    return Current().recording != nullptr;
}

CaptureFileChooser SetCaptureFileChooser(CaptureFileChooser chooser)
{
    CaptureFileChooser previous = std::move(Chooser());
    Chooser() = chooser ? std::move(chooser) : AskWithDialog;
    return previous;
}

std::string CaptureFileNameNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char name[48];
    std::strftime(name, sizeof name, "quorvane-%Y%m%d-%H%M%S.pcapng", &parts);
    return name;
}

void HoldCaptureOverHangUp()
{
    if (Capture& c = Current(); c.recording)
        c.recording->Hold();
}

void ResumeCaptureAfterReconnect()
{
    if (Capture& c = Current(); c.recording)
        c.recording->Resume();
}

void EndHeldCapture()
{
    if (Capture& c = Current(); c.recording && c.recording->Held())
        EndCurrent();
}

void ToggleCapture(CWnd& dialog, CRS232& port)
{
    Capture& c = Current();
    if (c.recording) {
        EndCurrent();
        return;
    }
    if (!port.m_hComm) {
        ShowMessage(
            QString::fromUtf8(u8"트래픽 기록: 포트가 열려 있지 않습니다. 먼저 Port Setting으로 포트를 여십시오."));
        return;
    }
    const std::string path =
        Chooser()(dialog, QDir::home().filePath(QString::fromStdString(CaptureFileNameNow())).toStdString());
    if (path.empty())
        return;
    if (!port.m_hComm)
        return; // the port closed while the operator chose
    std::string error;
    auto recording = CPortRecording::Start(port, path, error);
    if (!recording) {
        ShowMessage(QString::fromUtf8(u8"트래픽 기록 파일을 열 수 없습니다: ") + QString::fromStdString(path) + "\n" +
                    QString::fromLocal8Bit(error.c_str()));
        return;
    }
    const std::uint64_t serial = ++c.serial;
    // Also called on a recorder's writer thread after the program's window is gone.
    recording->OnEnded(
        [serial](const std::string& reason) { platform::PostToUiThread([serial, reason] { Ended(serial, reason); }); });
    c.recording = std::move(recording);
    c.dialog = &dialog;
    c.widget = dialog.GetWidget();
    SetChecked(&dialog, true);
}
