// The raw-data panes: every successful write becomes a line of the transmitted pane, and
// every received byte goes through OnRxData, which assembles setting reply lines in
// setting mode and otherwise keeps a history of raw bytes for the decoder of the mode.
#include "app/QuorvaneDlg.h"

#include "protocol/MonitorText.h"
#include "res/resource.h"

using protocol::kMinFrameBytes;

// One receive buffer for the process, shared by both uses and emptied only by a completed
// line or a hexadecimal dump, never by a mode change or by closing the port.
protocol::ReceiveBuffer g_rxBuffer;

void CQuorvaneDlg::AddPaneLine(PaneLines& lines, int controlId, const CString& text)
{
    // Lines move rather than copy: under a flood this runs for every frame.
    lines[10] = text;
    for (size_t i = 0; i < 10; ++i)
        lines[i] = std::move(lines[i + 1]);
    lines[10].Empty();
    std::string pane;
    size_t length = 0;
    for (const CString& line : lines)
        length += line.Bytes().size();
    pane.reserve(length);
    for (const CString& line : lines)
        pane += line.Bytes();
    SetDlgItemText(controlId, pane.c_str());
}

LRESULT CQuorvaneDlg::OnTxData(WPARAM wParam, LPARAM lParam)
{
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(lParam),
                                              static_cast<size_t>(wParam));
    std::string line;
    if (m_nMode == MODE_SETTING) {
        // A command line as text, without the CR that ends it; not counted.
        if (bytes.size() > 1)
            line = protocol::CharText(bytes.first(bytes.size() - 1));
    } else {
        line = protocol::HexText(bytes);
        ++m_nTxCount;
        CString strCount;
        strCount.Format("%d", m_nTxCount);
        SetDlgItemText(IDC_TX_COUNT, strCount);
    }
    line += "\r\n";
    AddPaneLine(m_strTxLines, IDC_TX_PANE, CString(line));
    return 0;
}

LRESULT CQuorvaneDlg::OnRxData(WPARAM wParam, LPARAM lParam)
{
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(lParam),
                                              static_cast<size_t>(wParam));
    // The mode is taken once per delivery. Slave and Master mode read the line alike but for
    // the framing, which follows the Master box just as sending does: were it taken from
    // the mode instead, a box unticked by an exchange after the title was set would send
    // bare packets while every frame received was decoded and then dropped unseen.
    const OperatingMode mode = m_nMode;
    const bool traffic = mode == MODE_SLAVE || mode == MODE_MASTER;
    const bool framed = IsMaster();
    for (std::uint8_t b : bytes) {
        if (mode == MODE_SETTING) {
            if (b == 0x0A)
                continue;
            if (b == 0x0D) {
                // May show the modal report and return only when it is closed.
                ParseSettingReply(g_rxBuf.data(), g_nRxLen);
                std::string text = protocol::CharText({g_rxBuf.data(), static_cast<size_t>(g_nRxLen)});
                text += "\r\n";
                AddPaneLine(m_strRxLines, IDC_RX_PANE, CString(text));
                g_nRxLen = 0;
            } else {
                protocol::StoreLineByte(g_rxBuf, g_nRxLen, b);
            }
            continue;
        }

        protocol::StoreHistoryByte(g_rxBuf, g_nRxLen, b);
        int r = 0;
        if (traffic)
            r = framed ? m_port.DecodeByte(b) : ParsePacketByte(b);
        // A frame or packet that could hold a whole addressed frame has been acted on; now
        // its bytes, with whatever came before them since the last dump, become one line.
        if (r >= kMinFrameBytes) {
            std::string text = protocol::HexText({g_rxBuf.data(), static_cast<size_t>(g_nRxLen)});
            g_nRxLen = 0;
            text += "\r\n";
            AddPaneLine(m_strRxLines, IDC_RX_PANE, CString(text));
        }
    }
    return 0;
}

void CQuorvaneDlg::OnClearTxCount()
{
    m_nTxCount = 0;
    SetDlgItemText(IDC_TX_COUNT, "0");
}

void CQuorvaneDlg::OnClearRxCount()
{
    m_nRxCount = 0;
    SetDlgItemText(IDC_RX_COUNT, "0");
}
