#include "fuzz/targets/DialogTarget.h"

#include "app/QuorvaneDlg.h"
#include "fuzz/targets/FuzzCheck.h"
#include "fuzz/targets/ReceiveModel.h"
#include "platform/core/MessageBox.h"
#include "protocol/PacketParser.h"
#include "res/resource.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {
enum class Op { Receive, Dispatch, SlipFrame };

struct Record
{
    int mode;
    bool master;
    Op op;
    std::span<const std::uint8_t> bytes;
};

// The next record from pos on, or nothing at the end of the input.
std::optional<Record> NextRecord(std::span<const std::uint8_t> input, std::size_t& pos)
{
    if (input.size() - pos < 3)
        return std::nullopt;
    const std::uint8_t control = input[pos];
    const std::size_t count = std::min<std::size_t>(input[pos + 1] % 100 + 1, input.size() - pos - 2);
    const auto bytes = input.subspan(pos + 2, count);
    pos += 2 + count;
    const int op = (control >> 3) & 3;
    return Record{control & 3, (control & 4) != 0,
                  op == 1   ? Op::Dispatch
                  : op == 2 ? Op::SlipFrame
                            : Op::Receive,
                  bytes};
}

void ResetReceivePath(CQuorvaneDlg& dlg)
{
    // Opening the port names the dialog as the owner of the decoder's frames; no port is
    // opened here, bytes are delivered as the reader would.
    dlg.m_port.m_hOwner = dlg.m_hWnd;
    g_slipDecoder.Reset();
    g_packetParser.Reset();
    g_rxBuffer.Reset();

    dlg.m_nEepId = dlg.m_nEepDa = dlg.m_nEepRp = dlg.m_nEepCh = dlg.m_nEepParity = dlg.m_nEepBaud = protocol::kEepEmpty;
    dlg.m_nId = 255;
    dlg.m_nDa = 255;
    dlg.m_nRpFlags = 0;
    dlg.m_nChannel = 15;
    dlg.m_nRate = 3;
    dlg.m_nParity = 0;
    dlg.m_bRpBit.fill(FALSE);
    dlg.m_strRxLines.fill(CString());
    dlg.SetDlgItemText(IDC_RX_PANE, "");
    dlg.SetDlgItemText(IDC_RX_TEXT, "");
    dlg.OnClearRxCount();
    // A lamp already dark is not drawn again (CLedCtrl skips a drawing that would change
    // nothing), so switching all three off costs only the lit ones.
    dlg.m_led1.LedOff();
    dlg.m_led2.LedOff();
    dlg.m_led3.LedOff();
}

// Text that reaches a control and comes back unchanged: printable ASCII. Other bytes go
// through the code page, and a CR or LF inside a line (left in the receive buffer by
// another mode) is a line break to the pane, so such texts are compared only as members.
bool Printable(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7F; });
}

std::string ControlText(const CQuorvaneDlg& dlg, int id)
{
    CString text;
    dlg.GetDlgItemText(id, text);
    return text.Bytes();
}

void CompareState(const CQuorvaneDlg& dlg, const ReceiveModel& model)
{
    FUZZ_CHECK(g_nRxLen >= 0 && g_nRxLen <= protocol::kRxLineMax);
    FUZZ_CHECK(g_nRxLen == static_cast<int>(model.rx.size()));
    FUZZ_CHECK(std::ranges::equal(
        model.rx, std::span(g_rxBuf).first(static_cast<std::size_t>(std::clamp(g_nRxLen, 0, protocol::kRxLineMax)))));

    FUZZ_CHECK(g_nSlipState == model.slip.state());
    FUZZ_CHECK((g_bSlipEsc != 0) == model.slip.escape());
    FUZZ_CHECK(g_nSlipLen == static_cast<int>(model.slip.held().size()));
    FUZZ_CHECK(g_nPktState == model.parser.state());

    FUZZ_CHECK(dlg.m_strRxLines[10].IsEmpty());
    for (std::size_t i = 0; i < model.lines.size(); ++i)
        FUZZ_CHECK(dlg.m_strRxLines[i].Bytes() == model.lines[i]);
    FUZZ_CHECK(dlg.m_nRxCount == model.rxCount);
    const CLedCtrl* leds[] = {&dlg.m_led1, &dlg.m_led2, &dlg.m_led3};
    for (std::size_t i = 0; i < 3; ++i)
        FUZZ_CHECK(leds[i]->m_nState == (model.ledLit[i] ? LED_LIT : LED_DARK));

    FUZZ_CHECK(dlg.m_nId == static_cast<UINT>(model.id) && dlg.m_nDa == static_cast<UINT>(model.da));
    FUZZ_CHECK(dlg.m_nRpFlags == model.rpFlags);
    for (std::size_t i = 0; i < dlg.m_bRpBit.size(); ++i)
        FUZZ_CHECK(dlg.m_bRpBit[i] == ((model.rpFlags >> (7 - i)) & 1));
    FUZZ_CHECK(dlg.m_nChannel == model.channel && dlg.m_nRate == model.rate && dlg.m_nParity == model.parity);
    FUZZ_CHECK(dlg.m_nEepId == model.eepId && dlg.m_nEepDa == model.eepDa && dlg.m_nEepRp == model.eepRp);
    FUZZ_CHECK(dlg.m_nEepCh == model.eepCh && dlg.m_nEepParity == model.eepParity && dlg.m_nEepBaud == model.eepBaud);
}

// What the controls show; read once per input, since reading a pane costs more than a
// whole record.
void CompareControls(const CQuorvaneDlg& dlg, const ReceiveModel& model)
{
    FUZZ_CHECK(ControlText(dlg, IDC_RX_COUNT) == std::to_string(model.rxCount));
    if (Printable(model.rxText))
        FUZZ_CHECK(ControlText(dlg, IDC_RX_TEXT) == model.rxText);
    std::string pane;
    bool printable = true;
    for (const std::string& line : model.lines) {
        pane += line;
        if (!line.empty())
            printable = printable && Printable(std::string_view(line).substr(0, line.size() - 2));
    }
    if (printable)
        FUZZ_CHECK(ControlText(dlg, IDC_RX_PANE) == pane);
}
} // namespace

int FuzzDialog(CQuorvaneDlg& dlg, const std::uint8_t* data, std::size_t size)
{
    FUZZ_CHECK(dlg.GetWidget() != nullptr);
    if (dlg.GetWidget() == nullptr)
        return 0;

    std::vector<std::string> shown;
    MessageBoxHook previous = AfxSetMessageBoxHook([&shown](std::string_view text, std::string_view, UINT) {
        shown.emplace_back(text);
        return IDOK;
    });

    ResetReceivePath(dlg);
    ReceiveModel model;
    const std::span<const std::uint8_t> input(data, size);
    std::size_t pos = 0;
    while (const auto record = NextRecord(input, pos)) {
        dlg.m_nMode = static_cast<OperatingMode>(record->mode);
        dlg.m_bMaster = record->master ? TRUE : FALSE;
        const std::size_t n = record->bytes.size();
        switch (record->op) {
        case Op::Receive: {
            auto chunk = std::make_unique<std::uint8_t[]>(n);
            std::ranges::copy(record->bytes, chunk.get());
            model.Receive(record->mode, record->master, record->bytes);
            SendMessageA(dlg.m_hWnd, WM_COMM_RXDATA, n, reinterpret_cast<LPARAM>(chunk.get()));
            break;
        }
        case Op::Dispatch: {
            // STX, the type, the length, the payload and the ETX: n + 3 bytes.
            const std::size_t length = n + 3;
            auto packet = std::make_unique<std::uint8_t[]>(length);
            packet[0] = protocol::STX;
            packet[1] = record->bytes[0];
            packet[2] = static_cast<std::uint8_t>(n - 1);
            std::ranges::copy(record->bytes.subspan(1), packet.get() + 3);
            packet[length - 1] = protocol::ETX;
            model.Dispatch({packet.get(), length});
            dlg.DispatchPacket(static_cast<int>(length), packet.get());
            break;
        }
        case Op::SlipFrame: {
            auto frame = std::make_unique<std::uint8_t[]>(n);
            std::ranges::copy(record->bytes, frame.get());
            model.SlipFrame(record->master, record->bytes);
            SendMessageA(dlg.m_hWnd, WM_SLIP_FRAME, n, reinterpret_cast<LPARAM>(frame.get()));
            break;
        }
        }
        CompareState(dlg, model);
        FUZZ_CHECK(shown == model.reports);
    }
    CompareControls(dlg, model);

    AfxSetMessageBoxHook(std::move(previous));
    // Lets the indicators repaint, as the real program would between deliveries.
    QCoreApplication::processEvents();
    return 0;
}
