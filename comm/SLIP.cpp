#include "comm/SLIP.h"

#include "platform/core/Message.h"
#include "platform/core/MessageBox.h"

protocol::SlipDecoder g_slipDecoder;

int CSLIP::CheckPortSet()
{
    if (m_hComm)
        return 1;
    AfxMessageBox("Serial Port has not been set.", MB_CANCELTRYCONTINUE);
    return 0;
}

int CSLIP::SendFrame(int nCount, const BYTE* pData)
{
    if (!CheckPortSet())
        return 0;
    if (nCount < 0 || (nCount > 0 && !pData))
        return 0;
    const std::span<const BYTE> data(pData, static_cast<size_t>(nCount));
    // A frame cut off at the end of the buffer would run into the next one on the line.
    if (protocol::SlipFrameLength(data) > static_cast<int>(g_txBuf.size()))
        return 0;
    BeginTx();
    g_nTxLen = protocol::EncodeSlipFrame(data, g_txBuf);
    FlushTx();
    return 1;
}

int CSLIP::PutStuffed(BYTE b)
{
    std::array<BYTE, 2> stuffed{};
    const int n = protocol::StuffSlipByte(b, stuffed);
    for (int i = 0; i < n; ++i)
        PutTxByte(stuffed[static_cast<size_t>(i)]);
    return 1;
}

int CSLIP::DecodeByte(BYTE b)
{
    const std::span<const std::uint8_t> frame = g_slipDecoder.Step(b);
    if (frame.empty())
        return 0;
    // The owner's handler runs inside this call; g_slipBuf keeps the frame until the next
    // byte starts a new one.
    SendMessageA(m_hOwner, WM_SLIP_FRAME, static_cast<WPARAM>(frame.size()), reinterpret_cast<LPARAM>(frame.data()));
    return static_cast<int>(frame.size());
}
