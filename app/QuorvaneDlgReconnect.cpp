// A device that goes away and comes back. The reader's hang-up notice stops the transmit
// test, closes the port and starts waiting for the device's path; when the path is back and
// the port opens with the same parameters, the dialog goes on in the mode it was in. The
// wait is a watch of the path's directories, or where inotify cannot be armed a look once a
// second; a network port is tried again after growing pauses; a pseudo-terminal named by
// its own path is not waited for (its number goes to the next program's terminal), only
// the status text says so. No box waits for an operator who may be away.
#include "app/QuorvaneDlg.h"

#include "app/CaptureHooks.h"
#include "platform/serial/Serial.h"
#include "port/PortNames.h"
#include "res/resource.h"

#include <QFontMetrics>
#include <QString>
#include <QWidget>

LRESULT CQuorvaneDlg::OnCommHangUp(WPARAM, LPARAM)
{
    // The join of a closing reader drops its notice; a closed port has nothing to lose.
    if (m_port.m_hComm == nullptr)
        return 0;
    const std::string path = port::DevicePathOfPort(m_port.m_nPort);
    m_portWait.baudSel = m_dlgPort.m_nBaudSel;
    m_portWait.dataBitsSel = m_dlgPort.m_nDataBitsSel;
    m_portWait.paritySel = m_dlgPort.m_nParitySel;
    m_portWait.stopBitsSel = m_dlgPort.m_nStopBitsSel;
    const bool tryAtOnce = !m_portWait.backAtOnce;
    m_portWait.backAtOnce = false;

    StopTxTest();
    HoldCaptureOverHangUp();
    m_port.ClosePort();
    // As after an opening that failed: the buttons go off, while the mode, the title and
    // the setting controls (and a report half received in setting mode) stay as they are,
    // so that the operator sees what was running and finds it again on the return.
    EnableTrafficButtons(FALSE, FALSE);
    const WatchKind kind = m_portWait.watcher.Watch(path, m_hWnd, WM_PORT_BACK, m_portWait.OpenFor());
    ShowPortWait(kind);
    // Armed first, then looked at once: a device that came back before the watch was armed
    // (the notice waited behind a message box, say) brings no change that the watch could
    // see. The watch reports whatever comes after. A network port is not tried at once: a
    // server that has just closed the connection (kicked it for another client) would be
    // taken back from that client.
    if (tryAtOnce && kind != WatchKind::Retrying && m_portWait.watcher.PathExists())
        m_portWait.backAtOnce = ReopenWaitedPort();
    return 0;
}

LRESULT CQuorvaneDlg::OnPortBack(WPARAM wParam, LPARAM)
{
    if (!m_portWait.watcher.IsWatching())
        return 0;
    if (wParam == DEVICE_WATCH_POLLING)
        ShowPortWait(WatchKind::Polling);
    else
        ReopenWaitedPort();
    return 0;
}

void CQuorvaneDlg::ShowPortWait(WatchKind kind)
{
    const std::u8string prefix = PortWaitPrefix(m_port.m_nPort, kind);
    const std::string& path = m_portWait.watcher.Path();
    std::u8string text = PortWaitText(m_port.m_nPort, path, kind);
    // Fitted to the label as its font draws it, so that the centred label cuts nothing.
    if (const CWnd* label = GetDlgItem(IDC_PORT_INFO); label != nullptr && label->GetWidget() != nullptr) {
        const QWidget& widget = *label->GetWidget();
        const QFontMetrics metrics(widget.font());
        text = FitPortWaitText(prefix, path, widget.contentsRect().width(), [&](std::u8string_view s) {
            return metrics.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
        });
    }
    SetDlgItemText(IDC_PORT_INFO, CString(text.c_str()));
}

BOOL CQuorvaneDlg::ReopenWaitedPort()
{
    // "COMn" must still name the path waited for.
    if (port::DevicePathOfPort(m_port.m_nPort) != m_portWait.watcher.Path())
        return FALSE;
    // The port kept its parameters (owner, port, baud rate, data bits, parity, stop bits)
    // since the opening that went away.
    m_port.ClosePort();
    if (m_port.OpenPort() == 0)
        return FALSE; // not openable yet (udev still setting the permissions, or held elsewhere): the next look tries
                      // again
    m_portWait.watcher.Stop();
    m_portWait.Opened();
    ResumeCaptureAfterReconnect();

    const PortWait& w = m_portWait;
    ShowOpenedPort(w.baudSel, w.dataBitsSel, w.paritySel, w.stopBitsSel);
    // Setting mode goes on as it was: its report slots are emptied only by a button.
    // Otherwise Slave or Master, as the Master box stands now.
    if (m_nMode != MODE_SETTING)
        UpdateModeTitle();
    return TRUE;
}
