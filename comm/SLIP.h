// CSLIP: SLIP framing (RFC 1055) on the serial port. SendFrame writes a block of bytes as
// one frame through the transmit buffer; DecodeByte rebuilds frames from received bytes
// and hands each complete one to the owner window with WM_SLIP_FRAME.
//
// A frame on the line: END, the data bytes with 0xC0 as ESC ESC_END and 0xDB as ESC
// ESC_ESC, END. Frames are delivered only at their closing END, with 1 to 128 bytes after
// unescaping; a run of ENDs is one delimiter, one END between two frames closes the first
// and opens the second, and a frame with a bad escape or more than 128 bytes is dropped up
// to the next END.
#pragma once

#include "comm/RS232.h"

#include <array>
#include <span>

// Sent to the owner by DecodeByte on the user-interface thread: wParam the frame length
// (1 to 128), lParam a pointer to g_slipBuf, valid only during the call.
inline constexpr UINT WM_SLIP_FRAME = WM_USER + 12;

// Decoder states (g_nSlipState).
inline constexpr int SLIP_HUNT = 0;  // outside any frame: bytes are discarded until an END
inline constexpr int SLIP_START = 1; // an END was taken; no payload byte yet
inline constexpr int SLIP_DATA = 2;  // payload bytes are being collected
inline constexpr int SLIP_DONE = 3;  // a frame was just delivered; its END also opens the next

// The decoder's state, process-wide and used only on the user-interface thread. It starts
// at zero with the program and survives closing the port and every change of mode.
extern int g_nSlipState;
extern int g_bSlipEsc; // an ESC was taken; only ever set in SLIP_DATA
extern int g_nSlipLen;
extern std::array<BYTE, 128> g_slipBuf;

// Bytes on the line for a frame of these data bytes: 2 + n + the number of 0xC0 and 0xDB.
int SlipFrameLength(std::span<const BYTE> data);

class CSLIP : public CRS232
{
public:
    static constexpr BYTE END = 0xC0;
    static constexpr BYTE ESC = 0xDB;
    static constexpr BYTE ESC_END = 0xDC;
    static constexpr BYTE ESC_ESC = 0xDD;

    CSLIP() = default;
    ~CSLIP() override = default;

    // 1: the frame was handed to the port (also when the write failed). 0: no port is open
    // (the operator is told so) or the frame would not fit the 256-byte transmit buffer
    // (nothing is written).
    int SendFrame(int nCount, const BYTE* pData);
    // Appends one data byte, escaped if needed; always 1. Only between BeginTx and FlushTx.
    int PutStuffed(BYTE b);
    // The frame length when this byte completed (and delivered) a frame, else 0.
    int DecodeByte(BYTE b);
};
