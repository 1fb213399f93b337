// CSLIP: SLIP framing (RFC 1055) on the serial port. SendFrame writes a block of bytes as
// one frame through the transmit buffer; DecodeByte runs the process-wide decoder
// (protocol/SlipDecoder.h) on a received byte and hands each complete frame to the owner window
// with WM_SLIP_FRAME.
//
// A frame on the line: END, the data bytes with 0xC0 as ESC ESC_END and 0xDB as ESC
// ESC_ESC, END.
#pragma once

#include "comm/RS232.h"
#include "protocol/SlipDecoder.h"
#include "protocol/SlipEncoder.h"

#include <array>
#include <span>

// Sent to the owner by DecodeByte on the user-interface thread: wParam the frame length
// (1 to 128), lParam a pointer to g_slipBuf, valid only during the call.
inline constexpr UINT WM_SLIP_FRAME = WM_USER + 12;

// The decoder behind DecodeByte, process-wide (one for all CSLIP objects; the program has
// one port) and used only on the user-interface thread. It starts at zero with the program
// and survives closing the port and every change of mode. Its fields go by the names the
// rest of the program and the tests know them by.
extern protocol::SlipDecoder g_slipDecoder;
inline int& g_nSlipState = g_slipDecoder.state;
inline int& g_bSlipEsc = g_slipDecoder.escape;
inline int& g_nSlipLen = g_slipDecoder.length;
inline std::array<BYTE, protocol::kSlipMaxFrame>& g_slipBuf = g_slipDecoder.frame;

class CSLIP : public CRS232
{
public:
    static constexpr BYTE END = protocol::kSlipEnd;
    static constexpr BYTE ESC = protocol::kSlipEsc;
    static constexpr BYTE ESC_END = protocol::kSlipEscEnd;
    static constexpr BYTE ESC_ESC = protocol::kSlipEscEsc;

    CSLIP() = default;
    ~CSLIP() override = default;

    // 1: the frame was handed to the port (also when the write failed). 0: no port is open
    // (the operator is told so) or the frame would not fit the 256-byte transmit buffer
    // (nothing is written).
    int SendFrame(int nCount, const BYTE* pData);
    // 1 when a port is open; else 0, after telling the operator that no port has been set,
    // as SendFrame does.
    int CheckPortSet();
    // Appends one data byte, escaped if needed; always 1. Only between BeginTx and FlushTx.
    int PutStuffed(BYTE b);
    // The frame length when this byte completed a frame, else 0. The frame has been handed
    // to the owner window (WM_SLIP_FRAME, lParam g_slipBuf) before the call returns.
    int DecodeByte(BYTE b);
};
