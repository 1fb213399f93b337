// A device that goes away and comes back. The reader's hang-up notice stops the transmit
// test, closes the port and starts waiting for the device's path; when a change in the
// path's directories brings it back and it opens with the same parameters, the dialog
// returns to the mode that ran. Nothing polls meanwhile, and no box waits for an operator
// who may be away.
#include "app/QuorvaneDlg.h"

#include "platform/Serial.h"
#include "res/resource.h"

LRESULT CQuorvaneDlg::OnCommHangUp(WPARAM, LPARAM)
{
    // The join of a closing reader drops its notice; a closed port has nothing to lose.
    if (m_port.m_hComm == nullptr)
        return 0;
    const std::string path = DevicePathOfPort(m_port.m_nPort);
    m_portWait.baudSel = m_dlgPort.m_nBaudSel;
    m_portWait.dataBitsSel = m_dlgPort.m_nDataBitsSel;
    m_portWait.paritySel = m_dlgPort.m_nParitySel;
    m_portWait.stopBitsSel = m_dlgPort.m_nStopBitsSel;
    m_portWait.mode = m_nMode;

    StopTxTest();
    m_port.ClosePort();
    SetDlgItemText(IDC_PORT_INFO, CString(PortWaitText(m_port.m_nPort, path).c_str()));
    EnableTrafficButtons(FALSE, FALSE);
    // The port is closed now: the base title, and the setting controls of no mode.
    UpdateModeTitle();
    // No attempt to open right away: a device node that udev has not yet removed would
    // open and hang up again at once, round and round. Only a change in its directory
    // brings a try.
    m_portWait.watcher.Watch(path, m_hWnd, WM_PORT_BACK);
    return 0;
}

LRESULT CQuorvaneDlg::OnPortBack(WPARAM, LPARAM)
{
    if (!m_portWait.watcher.IsWatching())
        return 0;
    // "COMn" must still name the path waited for.
    if (DevicePathOfPort(m_port.m_nPort) != m_portWait.watcher.Path())
        return 0;
    // The port kept its parameters (owner, port, baud rate, data bits, parity, stop bits)
    // since the opening that went away.
    m_port.ClosePort();
    if (m_port.OpenPort() == 0)
        return 0; // not openable yet (udev still setting the permissions, or held elsewhere): the next change tries
                  // again
    m_portWait.watcher.Stop();

    const PortWait& w = m_portWait;
    ShowOpenedPort(w.baudSel, w.dataBitsSel, w.paritySel, w.stopBitsSel);
    if (w.mode == MODE_SETTING)
        EnterSettingMode();
    else
        UpdateModeTitle(); // Slave or Master, as the Master box stands
    return 0;
}
