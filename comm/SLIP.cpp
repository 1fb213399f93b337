#include "comm/SLIP.h"

#include "platform/Message.h"
#include "platform/MessageBox.h"

int g_nSlipState = SLIP_HUNT;
int g_bSlipEsc = 0;
int g_nSlipLen = 0;
std::array<BYTE, 128> g_slipBuf{};

namespace {
// The store rule: a byte beyond the 128th drops the frame up to the next END.
void StoreSlipByte(BYTE b)
{
    if (g_nSlipLen >= 0 && g_nSlipLen < static_cast<int>(g_slipBuf.size())) {
        g_slipBuf[static_cast<size_t>(g_nSlipLen++)] = b;
        return;
    }
    g_nSlipState = SLIP_HUNT;
}
} // namespace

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
    if (g_bSlipEsc) {
        g_bSlipEsc = 0;
        if (b == ESC_END) {
            StoreSlipByte(END);
        } else if (b == ESC_ESC) {
            StoreSlipByte(ESC);
        } else if (b == END) {
            g_nSlipState = SLIP_START; // the partial frame is dropped; this END opens a new one
            g_nSlipLen = 0;
        } else {
            g_nSlipState = SLIP_HUNT;
        }
        return 0;
    }

    switch (g_nSlipState) {
    case SLIP_START:
        if (b == END) {
            g_nSlipLen = 0;
        } else if (b == ESC) {
            g_nSlipState = SLIP_DATA;
            g_bSlipEsc = 1;
        } else {
            g_nSlipState = SLIP_DATA;
            StoreSlipByte(b);
        }
        return 0;
    case SLIP_DATA:
        if (b == END) {
            // Only a state set from outside can hold a length that is no frame's.
            if (g_nSlipLen < 1 || g_nSlipLen > static_cast<int>(g_slipBuf.size())) {
                g_nSlipState = SLIP_START;
                g_nSlipLen = 0;
                return 0;
            }
            g_nSlipState = SLIP_DONE;
            // The owner's handler runs inside this call; g_slipBuf keeps the frame until
            // the next byte starts a new one.
            SendMessageA(m_hOwner, WM_SLIP_FRAME, static_cast<WPARAM>(g_nSlipLen),
                         reinterpret_cast<LPARAM>(g_slipBuf.data()));
            return g_nSlipLen;
        }
        if (b == ESC)
            g_bSlipEsc = 1;
        else
            StoreSlipByte(b);
        return 0;
    case SLIP_DONE:
        g_nSlipLen = 0;
        if (b == END) {
            g_nSlipState = SLIP_START;
        } else if (b == ESC) {
            g_nSlipState = SLIP_DATA;
            g_bSlipEsc = 1;
        } else {
            g_nSlipState = SLIP_DATA;
            StoreSlipByte(b);
        }
        return 0;
    default: // SLIP_HUNT, and any value that is no state
        if (b == END) {
            g_nSlipState = SLIP_START;
            g_nSlipLen = 0;
        } else {
            g_nSlipState = SLIP_HUNT;
        }
        return 0;
    }
}
