// Setting mode: "Read", "Write" and "초기값", the repeater-flag check boxes, the reply
// lines and the "EEPROM Data" report. Command lines always go out bare, also while the
// Master box is ticked; they are never SLIP-framed.
#include "app/QuorvaneDlg.h"

#include "protocol/EepromReport.h"
#include "protocol/SettingCommands.h"
#include "protocol/SettingReply.h"
#include "res/resource.h"

using protocol::SettingReply;

namespace {
CString FlagsText(int flags)
{
    CString text;
    text.Format("0x%02X", flags);
    return text;
}
} // namespace

void CQuorvaneDlg::SendCommandLine(std::span<const std::uint8_t> line)
{
    SendRaw(static_cast<int>(line.size()), line.data());
}

void CQuorvaneDlg::OnRead()
{
    EnterSettingMode();
    // Nothing waits for the answer: the replies arrive through OnRxData.
    SendCommandLine(protocol::ReadRequestLine().View());
}

void CQuorvaneDlg::OnWrite()
{
    EnterSettingMode();
    // Not examined: after a failed validation the lines go out from the members as the
    // exchange left them.
    UpdateData(TRUE);
    // Five lines, changed or not, each followed by 100 ms for the module to store it. No
    // message is handled meanwhile; the module's replies wait in the reader's pending send.
    SendCommandLine(protocol::IdLine(m_nId).View());
    Sleep(100);
    SendCommandLine(protocol::DaLine(m_nDa).View());
    Sleep(100);
    m_nRpFlags = ComputeRpFlags();
    SendCommandLine(protocol::RpLine(m_nRpFlags).View());
    Sleep(100);
    SendCommandLine(protocol::ChannelLine(m_nChannel).View());
    Sleep(100);
    SendCommandLine(protocol::SpeedLine(m_nRate, m_nParity).View());
    Sleep(100);
}

void CQuorvaneDlg::OnDefaults()
{
    EnterSettingMode();
    m_nId = 255;
    m_nDa = 255;
    m_nRpFlags = 0;
    m_nRate = 3;
    m_nParity = 0;
    m_nChannel = 15;
    m_bRpBit.fill(FALSE);
    SetDlgItemText(IDC_RP_VALUE, "0x00");
    // Nothing is sent to the module.
    UpdateData(FALSE);
}

void CQuorvaneDlg::OnRpCheck()
{
    ComputeRpFlags();
}

int CQuorvaneDlg::ComputeRpFlags()
{
    UpdateData(TRUE);
    const int flags = protocol::RpFlagsFromBits(m_bRpBit);
    m_nRpFlags = flags;
    SetDlgItemText(IDC_RP_VALUE, FlagsText(flags));
    return flags;
}

void CQuorvaneDlg::ParseSettingReply(const BYTE* line, int length)
{
    // An empty line or one without a reply prefix is only shown.
    if (length <= 0 || (line[0] != '%' && line[0] != '$'))
        return;

    const SettingReply reply = protocol::ParseReplyLine({line, static_cast<size_t>(length)});
    switch (reply.kind) {
    case SettingReply::Kind::Speed:
        m_nRate = reply.value;
        m_nParity = reply.parity;
        m_nEepParity = reply.parityLetter;
        m_nEepBaud = reply.baud;
        break;
    case SettingReply::Kind::Channel:
        // 10..19 are accepted although no enabled button shows them; the exchange keeps
        // such a channel (see DoDataExchange).
        m_nChannel = reply.value;
        m_nEepCh = reply.value;
        break;
    case SettingReply::Kind::Id:
        m_nId = static_cast<UINT>(reply.value);
        m_nEepId = reply.value;
        break;
    case SettingReply::Kind::Da:
        m_nDa = static_cast<UINT>(reply.value);
        m_nEepDa = reply.value;
        break;
    case SettingReply::Kind::Rp:
        m_nRpFlags = reply.value;
        m_nEepRp = reply.value;
        for (size_t i = 0; i < m_bRpBit.size(); ++i)
            m_bRpBit[i] = (reply.value >> (7 - i)) & 1;
        SetDlgItemText(IDC_RP_VALUE, FlagsText(reply.value));
        break;
    case SettingReply::Kind::None:
        break;
    }
    // Rewrites every bound control, also text typed into one that no exchange has read yet.
    if (reply.kind != SettingReply::Kind::None)
        UpdateData(FALSE);

    // The report follows the line that fills the last empty slot.
    if (m_eep.Complete())
        ShowEepromReport();
}

void CQuorvaneDlg::ShowEepromReport()
{
    const std::string text =
        protocol::EepromReportText(m_nEepId, m_nEepDa, m_nEepRp, m_nEepBaud, m_nEepParity, m_nEepCh);
    // Returns when the operator closes the box; received bytes wait meanwhile.
    AfxMessageBox(CString(text), MB_OK, 0);
    m_eep.Clear();
}
