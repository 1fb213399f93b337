// CRS232: the serial port. Opens COM1..COM6 with the operator's line settings, runs a
// reader thread that hands received bytes to the owner window in WM_COMM_RXDATA chunks of
// at most 100 bytes, writes messages assembled in the process-wide transmit buffer and
// reports each successful write with WM_COMM_TXDATA, and switches DTR and RTS.
//
// Threads: every operation runs on the user-interface thread, except CommReaderThread and
// the ReadComm calls it makes. The reader takes what the driver holds, up to 4096 bytes,
// and hands that run to the user-interface thread in one synchronous call, which delivers
// it to the owner chunk by chunk; the reader waits until the whole run has been handled,
// and nothing is read meanwhile: bytes wait in the driver's 4096-byte input queue.
#pragma once

#include "capture/TrafficTap.h"
#include "platform/core/MessageQueue.h"
#include "platform/core/WinTypes.h"
#include "platform/serial/Serial.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

// Sent to the owner by the reader thread: wParam the byte count (1 to 100), lParam a
// pointer to the bytes, valid only during the call.
inline constexpr UINT WM_COMM_RXDATA = WM_USER + 10;
// Sent to the owner by FlushTx on the user-interface thread after a successful write:
// wParam the byte count, lParam a pointer to g_txBuf, valid only during the call.
inline constexpr UINT WM_COMM_TXDATA = WM_USER + 11;
// Posted to the owner by the reader thread when it leaves because the device went away (an
// unplugged adapter), not when the port is being closed. wParam the port number, lParam 0.
// Never delivered after ClosePort: the join of the reader drops it.
inline constexpr UINT WM_COMM_HANGUP = WM_USER + 13;

// The transmit buffer: one outgoing message is assembled here (BeginTx, PutTxByte) and
// written in one piece (FlushTx). User-interface thread only.
extern std::array<BYTE, 256> g_txBuf;
extern int g_nTxLen;

class CRS232
{
public:
    CRS232();
    virtual ~CRS232();
    CRS232(const CRS232&) = delete;
    CRS232& operator=(const CRS232&) = delete;

    // Stores the owner and the line settings for the next OpenPort; checks nothing.
    void SetPortParams(HWND hOwner, int nPort, int nBaud, int nDataBits, int nParity, int nStopBits);
    // The device that OpenPort opens from now on in place of COM<m_nPort>, as a path
    // ("/dev/ttyUSB0"); empty for COM<m_nPort>. m_nPort still names the port to the owner.
    void SetDevicePath(std::string path) { m_strDevicePath = std::move(path); }
    // 1: COM<m_nPort> (or the device path) is open and configured and the reader runs.
    // 0: nothing is held (the device's modes, lock and modem lines are as they were found),
    // and GetOpenError and GetOpenErrorText say why.
    int OpenPort();
    // Always 1. Returns only after the reader thread has left.
    int ClosePort();
    // Applies the line settings to the open device, DTR and RTS off: 1, and m_bConnected
    // set. 0 when the settings cannot be read (device, m_dcbSaved and m_bConnected
    // unchanged) or the device refuses them (the settings read are put back and kept in
    // m_dcbSaved, m_bConnected cleared).
    int ConfigurePort();
    // Always 1: clears m_bConnected (the reader leaves), then stops the receive events,
    // drops DTR, discards both queues and puts back m_dcbSaved. Every step is tried; one
    // that fails (no port open, a device gone) leaves its own part as it was and the others
    // go on.
    int ResetPort();
    // Why the last OpenPort failed, ERROR_SUCCESS after one that succeeded: the platform's
    // error code (platform/serial/Serial.h), the errno behind it (0 for none), and both in words
    // for a person ("in use by another program: Resource temporarily unavailable"). The
    // reason has also been reported on standard error.
    DWORD GetOpenError() const { return m_dwOpenError; }
    int GetOpenErrno() const { return m_nOpenErrno; }
    const std::string& GetOpenErrorText() const { return m_strOpenError; }
    // Bytes already queued by the driver, at most nMax, without waiting; 0 when none.
    int ReadComm(BYTE* pBuf, DWORD nMax);
    // 1 when all nLen bytes were written (within the 3 s write time-out), else 0.
    int WriteComm(const BYTE* pData, int nLen);

    void BeginTx();
    // Always 1. A byte beyond the 256th is dropped: nothing is written past the buffer.
    int PutTxByte(BYTE b);
    void FlushTx();

    void SetDTR();
    void ClrDTR();
    void SetRTS();
    void ClrRTS();

    // A recording of the traffic (capture/TrafficTap.h); null for none. Any thread.
    void SetTap(std::shared_ptr<capture::TrafficTap> tap);
    std::shared_ptr<capture::TrafficTap> Tap() const;

    // The reader thread; its parameter is the port. Exit code 1 after a normal end, 0 when
    // its start-up steps failed.
    static UINT CommReaderThread(LPVOID pParam);

    // Atomic: the reader thread tests it while the user-interface thread clears it.
    std::atomic<BOOL> m_bConnected;
    HWND m_hOwner;
    int m_nPort;
    int m_nBaud;
    int m_nDataBits;
    int m_nParity;
    int m_nStopBits;
    HANDLE m_hComm;
    OVERLAPPED m_ovWrite;
    OVERLAPPED m_ovRead;
    DCB m_dcbSaved;

private:
    struct Reader;
    void StopReader();
    static platform::UiAnswer HandOver(CRS232* port, const std::shared_ptr<Reader>& reader, DWORD n);
    // Keeps the calling thread's last error as the reason of a failed OpenPort; returns 0.
    int OpenFailed();

    std::string m_strDevicePath;
    DWORD m_dwOpenError = ERROR_SUCCESS;
    int m_nOpenErrno = 0;
    std::string m_strOpenError;

    // The reader of the current opening: its thread and its buffer, which a hand-over in
    // progress shares (see HandOver).
    std::shared_ptr<Reader> m_reader;

    mutable std::mutex m_tapMutex;
    std::shared_ptr<capture::TrafficTap> m_tap;
};
