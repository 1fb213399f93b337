#include "comm/SLIP.h"

#include "platform/Message.h"
#include "platform/MessageBox.h"

SlipDecoder g_slipDecoder;

int SlipFrameLength(std::span<const BYTE> data)
{
    int length = 2;
    for (BYTE b : data)
        length += (b == CSLIP::END || b == CSLIP::ESC) ? 2 : 1;
    return length;
}

int CSLIP::SendFrame(int nCount, const BYTE* pData)
{
    if (!m_hComm) {
        AfxMessageBox("Serial Port has not been set.", MB_CANCELTRYCONTINUE);
        return 0;
    }
    if (nCount < 0 || (nCount > 0 && !pData))
        return 0;
    const std::span<const BYTE> data(pData, static_cast<size_t>(nCount));
    // A frame cut off at the end of the buffer would run into the next one on the line.
    if (SlipFrameLength(data) > static_cast<int>(g_txBuf.size()))
        return 0;
    BeginTx();
    PutTxByte(END);
    for (BYTE b : data)
        PutStuffed(b);
    PutTxByte(END);
    FlushTx();
    return 1;
}

int CSLIP::PutStuffed(BYTE b)
{
    if (b == END) {
        PutTxByte(ESC);
        PutTxByte(ESC_END);
    } else if (b == ESC) {
        PutTxByte(ESC);
        PutTxByte(ESC_ESC);
    } else {
        PutTxByte(b);
    }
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
