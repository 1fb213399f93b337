// Radio packets: the senders behind "Send" and the six LED buttons, the packet parser's
// hook into the dialog, the dispatcher, and the packets carried in SLIP frames.
#include "app/QuorvaneDlg.h"

#include "app/LinkHooks.h"
#include "protocol/PacketParser.h"
#include "res/resource.h"

using protocol::kMinFrameBytes;
using protocol::PKT_LED;
using protocol::PKT_TEXT;

void CQuorvaneDlg::SendRaw(int count, const BYTE* bytes)
{
    m_port.BeginTx();
    for (int i = 0; i < count; ++i)
        m_port.PutTxByte(bytes[i]);
    m_port.FlushTx();
}

void CQuorvaneDlg::SendAddressedFrame(const protocol::AddressedFrame& frame)
{
    // Master mode tells the operator when no port is open, as for every SLIP frame; Slave
    // mode writes nothing then, silently. Nothing else depends on the outcome.
    if (IsMaster() && !m_port.CheckPortSet())
        return;
    const protocol::PacketLine line = protocol::PacketLineOf(frame, IsMaster());
    SendRaw(line.length, line.bytes.data());
}

void CQuorvaneDlg::OnSend()
{
    UpdateModeTitle();
    // The result is not examined: after a failed validation the text goes out all the
    // same, with each member as the exchange left it.
    UpdateData(TRUE);
    SendAddressedFrame(protocol::BuildTextFrame(m_nRpFlags, m_nDa, m_strText.Bytes()));
}

// The LED buttons send the DA and flags that the members last received; no exchange.
void CQuorvaneDlg::SendLedPacket(int led, int state)
{
    UpdateModeTitle();
    SendAddressedFrame(protocol::BuildLedFrame(m_nRpFlags, m_nDa, led, state));
}

void CQuorvaneDlg::OnLed1On()
{
    SendLedPacket(1, 1);
}
void CQuorvaneDlg::OnLed1Off()
{
    SendLedPacket(1, 0);
}
void CQuorvaneDlg::OnLed2On()
{
    SendLedPacket(2, 1);
}
void CQuorvaneDlg::OnLed2Off()
{
    SendLedPacket(2, 0);
}
void CQuorvaneDlg::OnLed3On()
{
    SendLedPacket(3, 1);
}
void CQuorvaneDlg::OnLed3Off()
{
    SendLedPacket(3, 0);
}

protocol::PacketParser g_packetParser;

int CQuorvaneDlg::ParsePacketByte(BYTE byte)
{
    // The parser is back at waiting for STX before the packet is dispatched, and the
    // length is returned after the dispatch has acted on it.
    const std::span<const std::uint8_t> packet = g_packetParser.Step(byte);
    if (packet.empty())
        return 0;
    DispatchPacket(static_cast<int>(packet.size()), packet.data());
    return static_cast<int>(packet.size());
}

void CQuorvaneDlg::DispatchPacket(int count, const BYTE* packet)
{
    ++m_nRxCount;
    CString strCount;
    strCount.Format("%d", m_nRxCount);
    SetDlgItemText(IDC_RX_COUNT, strCount);

    // The packet's own length bounds every read: a short LED packet switches nothing, and
    // a text without CR or LF shows only its own payload, never bytes that an earlier
    // packet left in the parse buffer.
    const std::span<const std::uint8_t> p(packet, static_cast<size_t>(count > 0 ? count : 0));
    NotePacketReceived(p);
    if (p.size() < 2)
        return;
    switch (p[1]) {
    case PKT_LED:
        if (const auto command = protocol::LedCommandOf(p)) {
            CLedCtrl* led = command->led == 1   ? &m_led1
                            : command->led == 2 ? &m_led2
                            : command->led == 3 ? &m_led3
                                                : nullptr;
            if (led != nullptr) {
                if (command->state != 0)
                    led->LedOn();
                else
                    led->LedOff();
            }
        }
        break;
    case PKT_TEXT:
        // CP949 bytes as they came; the platform decodes them for the field and shows them
        // as plain text (invalid bytes as U+FFFD).
        SetDlgItemText(IDC_RX_TEXT, CString(protocol::ReceivedTextOf(p)));
        break;
    default:
        // PKT_TEST and unknown types are only counted.
        break;
    }
}

LRESULT CQuorvaneDlg::OnSlipFrame(WPARAM wParam, LPARAM lParam)
{
    if (!IsMaster())
        return 0;
    const auto length = static_cast<size_t>(wParam);
    if (length < static_cast<size_t>(kMinFrameBytes))
        return 0;
    const auto* frame = reinterpret_cast<const BYTE*>(lParam);
    // The RP flags and DA of the frame are skipped unexamined; a frame may complete none,
    // one or several packets, and a packet may go on into the next frame.
    for (size_t i = 2; i < length; ++i)
        ParsePacketByte(frame[i]);
    return 0;
}
