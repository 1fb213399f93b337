// The transmit test: a PKT_TEST packet of random bytes, then a random pause that grows
// with the repeaters in the path, then the next, until the button is pressed again,
// setting mode begins, or a tick finds the port closed.
#include "app/QuorvaneDlg.h"

#include "app/LinkHooks.h"
#include "protocol/TestRandom.h"
#include "res/resource.h"

protocol::CTestRandom g_testRandom;

void CQuorvaneDlg::OnTxTest()
{
    if (m_port.m_hComm != nullptr && m_bTxTest == 0) {
        UpdateModeTitle();
        m_bTxTest = TRUE;
        // The first packet goes out 100 ms after the start.
        SetTimer(TIMER_TX_TEST, 100);
        SetDlgItemText(IDC_TX_TEST, "Tx Test(Stop)");
    } else {
        StopTxTest();
    }
}

void CQuorvaneDlg::StopTxTest()
{
    m_bTxTest = FALSE;
    KillTimer(TIMER_TX_TEST);
    // No blank before the parenthesis, unlike the template's "Tx Test (Run)": the caption
    // tells the operator that a test has run (or setting mode stopped it) since the start.
    SetDlgItemText(IDC_TX_TEST, "Tx Test(Run)");
}

void CQuorvaneDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (m_port.m_hComm == nullptr) {
        // The port was closed (or its reopening failed): stop, send nothing.
        OnTxTest();
    } else if (nIDEvent == TIMER_TX_TEST) {
        // Each tick draws exactly 20 values: 19 for the payload before the send, one for
        // the interval after it. Flags, DA and the Master box are read as they stand now.
        const auto payload = protocol::DrawTestPayload(g_testRandom);
        const protocol::AddressedFrame frame = protocol::BuildTestFrame(m_nRpFlags, m_nDa, payload);
        SendAddressedFrame(frame);
        NoteTestPacketSent(frame.Packet());
        KillTimer(TIMER_TX_TEST);
        const int interval = protocol::TestInterval(g_testRandom.Draw(), IsMaster(), m_nRpFlags);
        SetTimer(TIMER_TX_TEST, static_cast<UINT>(interval));
    }
    CDialog::OnTimer(nIDEvent);
}
