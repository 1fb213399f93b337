#include "comm/RS232.h"

#include "platform/core/Message.h"
#include "platform/core/MessageBox.h"
#include "platform/core/MessageQueue.h"
#include "platform/core/PostMessage.h"
#include "platform/core/Thread.h"
#include "protocol/PortTables.h"

#include <algorithm>
#include <cstdio>

std::array<BYTE, 256> g_txBuf{};
int g_nTxLen = 0;

namespace {
constexpr DWORD kQueueSize = 4096;
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
constexpr DWORD kChunk = 100; // largest WM_COMM_RXDATA
// The most the reader takes off the device per hand-over: the driver's queue. Past it the
// driver holds the rest until the owner has handled this run.
constexpr DWORD kRun = kQueueSize;

// The dialog's tables hold the parity and stop-bit codes of the device-control record, and
// OpenPort hands m_nParity and m_nStopBits to it as they are.
static_assert(protocol::kParityNone == NOPARITY && protocol::kParityOdd == ODDPARITY &&
              protocol::kParityEven == EVENPARITY);
static_assert(protocol::kStopBitsOne == ONESTOPBIT && protocol::kStopBitsTwo == TWOSTOPBITS);

// The bytes in the driver's input queue, with the device's error state cleared; a failed
// query counts as an empty queue. The platform hands bytes with line errors over as
// received and reports no error state.
DWORD QueuedIn(HANDLE hComm)
{
    DWORD errors = 0;
    COMSTAT stat{};
    return ClearCommError(hComm, &errors, &stat) ? stat.cbInQue : 0;
}
} // namespace

struct CRS232::Reader
{
    std::unique_ptr<CWinThread> thread;
    // The reader's own buffer: one run of received bytes, handed to the owner in chunks. It
    // is shared with the hand-over in progress rather than kept on the thread's stack, so
    // that a run whose hand-over was cut short by a join (ClosePort inside the owner's
    // handler of one of its chunks) stays readable until that handler returns.
    std::array<BYTE, kRun> buf{};
    // Set on the user-interface thread before the join: the rest of a run is not delivered.
    std::atomic<bool> stopped = false;
    // The hand-over of the last run; the reader thread's own.
    platform::UiAnswer lastRun;
};

CRS232::CRS232()
    : m_bConnected(FALSE), m_hOwner(nullptr), m_nPort(0), m_nBaud(0), m_nDataBits(0), m_nParity(0), m_nStopBits(0),
      m_hComm(nullptr), m_ovWrite{}, m_ovRead{}, m_dcbSaved{}
{
}

CRS232::~CRS232()
{
    ResetPort();
    ClosePort();
}

void CRS232::SetPortParams(HWND hOwner, int nPort, int nBaud, int nDataBits, int nParity, int nStopBits)
{
    m_hOwner = hOwner;
    m_nPort = nPort;
    m_nBaud = nBaud;
    m_nDataBits = nDataBits;
    m_nParity = nParity;
    m_nStopBits = nStopBits;
}

int CRS232::OpenFailed()
{
    m_dwOpenError = GetLastError();
    m_nOpenErrno = GetLastErrno();
    m_strOpenError = GetLastErrorText();
    return 0;
}

int CRS232::OpenPort()
{
    m_dwOpenError = ERROR_SUCCESS;
    m_nOpenErrno = 0;
    m_strOpenError.clear();
    if (!m_hOwner || m_nPort < 1 || m_nPort > 6) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return OpenFailed();
    }
    // Opening an open port is no supported use; release it rather than leak it and its reader.
    if (m_hComm || m_ovRead.hEvent || m_ovWrite.hEvent || m_reader)
        ClosePort();

    m_ovRead.Offset = m_ovRead.OffsetHigh = 0;
    m_ovWrite.Offset = m_ovWrite.OffsetHigh = 0;

    m_ovRead.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!m_ovRead.hEvent)
        return OpenFailed();
    m_ovWrite.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!m_ovWrite.hEvent) {
        OpenFailed();
        ClosePort();
        return 0;
    }

    char name[16];
    std::snprintf(name, sizeof name, "COM%d", m_nPort);
    const char* device = m_strDevicePath.empty() ? name : m_strDevicePath.c_str();
    HANDLE hComm =
        CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (hComm == INVALID_HANDLE_VALUE) {
        OpenFailed();
        m_hComm = nullptr;
        ClosePort();
        return 0;
    }
    m_hComm = hComm;

    m_dcbSaved.DCBlength = sizeof(DCB);
    GetCommState(m_hComm, &m_dcbSaved);
    SetCommMask(m_hComm, EV_RXCHAR);
    SetupComm(m_hComm, kQueueSize, kQueueSize);
    PurgeComm(m_hComm, kPurgeAll);
    // A write that cannot complete ends after at most 3 s, whatever its length.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 3000;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 3000;
    SetCommTimeouts(m_hComm, &timeouts);

    if (ConfigurePort() != 1) {
        OpenFailed();
        ClosePort();
        return 0;
    }
    // Started suspended and kept, so that ClosePort can wait for it to leave; a thread that
    // cannot be started leaves an open port that writes but delivers nothing.
    auto reader = std::make_shared<Reader>();
    reader->thread.reset(AfxBeginThread(CommReaderThread, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr));
    if (reader->thread) {
        reader->thread->m_bAutoDelete = FALSE;
        m_reader = std::move(reader);
        m_reader->thread->ResumeThread();
    }
    return 1;
}

int CRS232::ConfigurePort()
{
    DCB dcb{};
    if (!GetCommState(m_hComm, &dcb))
        return 0;
    m_dcbSaved = dcb;

    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = static_cast<DWORD>(m_nBaud);
    dcb.ByteSize = static_cast<BYTE>(m_nDataBits & 0xFF);
    dcb.Parity = static_cast<BYTE>(m_nParity & 0xFF);
    dcb.StopBits = static_cast<BYTE>(m_nStopBits & 0xFF);
    dcb.fBinary = 1;
    dcb.fParity = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    // Off after opening; from then on only SetDTR/ClrDTR and SetRTS/ClrRTS switch them.
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;

    if (SetCommState(m_hComm, &dcb)) {
        m_bConnected = TRUE;
        return 1;
    }
    SetCommState(m_hComm, &m_dcbSaved);
    m_bConnected = FALSE;
    return 0;
}

int CRS232::ResetPort()
{
    // The flag goes first: the reader, woken by the mask change, finds it cleared and leaves.
    m_bConnected = FALSE;
    SetCommMask(m_hComm, 0);
    EscapeCommFunction(m_hComm, CLRDTR);
    PurgeComm(m_hComm, kPurgeAll);
    SetCommState(m_hComm, &m_dcbSaved);
    return 1;
}

// Waits until the reader has left. Its wait has been ended (flag cleared, mask set to 0);
// a hand-over it is blocked in is answered 0 by the join (CWinThread::Join), so this never
// deadlocks with the owner's handler, and the rest of that run is not delivered. A join
// from inside the owner's handler of a chunk lets that handler go on reading the chunk:
// the hand-over keeps the reader's buffer until it has ended.
void CRS232::StopReader()
{
    if (!m_reader)
        return;
    m_bConnected = FALSE;
    m_reader->stopped = true;
    if (m_hComm)
        SetCommMask(m_hComm, 0);
    m_reader->thread->Join();
    m_reader.reset();
}

int CRS232::ClosePort()
{
    if (m_bConnected)
        ResetPort();
    StopReader();
    if (std::shared_ptr<capture::TrafficTap> tap = Tap()) {
        SetTap(nullptr);
        tap->OnClosed();
    }
    if (m_ovWrite.hEvent) {
        CloseHandle(m_ovWrite.hEvent);
        m_ovWrite.hEvent = nullptr;
    }
    if (m_ovRead.hEvent) {
        CloseHandle(m_ovRead.hEvent);
        m_ovRead.hEvent = nullptr;
    }
    if (m_hComm) {
        CloseHandle(m_hComm);
        m_hComm = nullptr;
    }
    return 1;
}

int CRS232::ReadComm(BYTE* pBuf, DWORD nMax)
{
    if (!m_hComm)
        return 0;
    const DWORD n = std::min(nMax, QueuedIn(m_hComm));
    if (n == 0)
        return 0;
    DWORD read = 0;
    ReadFile(m_hComm, pBuf, n, &read, &m_ovRead);
    return static_cast<int>(read);
}

int CRS232::WriteComm(const BYTE* pData, int nLen)
{
    if (!m_hComm || nLen < 0)
        return 0;
    // The platform's writes complete before WriteFile returns (bounded by the 3000 ms write
    // time-out), so there is never a pending write to wait for or to rescue.
    DWORD written = 0;
    if (!WriteFile(m_hComm, pData, static_cast<DWORD>(nLen), &written, &m_ovWrite))
        return 0;
    if (std::shared_ptr<capture::TrafficTap> tap = Tap())
        tap->OnSent(std::span<const std::uint8_t>(pData, static_cast<std::size_t>(nLen)));
    return 1;
}

void CRS232::SetTap(std::shared_ptr<capture::TrafficTap> tap)
{
    std::lock_guard lock(m_tapMutex);
    m_tap = std::move(tap);
}

std::shared_ptr<capture::TrafficTap> CRS232::Tap() const
{
    std::lock_guard lock(m_tapMutex);
    return m_tap;
}

void CRS232::BeginTx()
{
    g_nTxLen = 0;
}

int CRS232::PutTxByte(BYTE b)
{
    if (g_nTxLen >= 0 && g_nTxLen < static_cast<int>(g_txBuf.size()))
        g_txBuf[static_cast<size_t>(g_nTxLen++)] = b;
    return 1;
}

void CRS232::FlushTx()
{
    // The owner's handler runs inside this call and sees the bytes before the buffer empties.
    if (WriteComm(g_txBuf.data(), g_nTxLen) == 1)
        SendMessageA(m_hOwner, WM_COMM_TXDATA, static_cast<WPARAM>(g_nTxLen), reinterpret_cast<LPARAM>(g_txBuf.data()));
    g_nTxLen = 0;
}

void CRS232::SetDTR()
{
    if (m_hComm)
        EscapeCommFunction(m_hComm, SETDTR);
}

void CRS232::ClrDTR()
{
    if (m_hComm)
        EscapeCommFunction(m_hComm, CLRDTR);
}

void CRS232::SetRTS()
{
    if (m_hComm)
        EscapeCommFunction(m_hComm, SETRTS);
}

void CRS232::ClrRTS()
{
    if (m_hComm)
        EscapeCommFunction(m_hComm, CLRRTS);
}

// Delivers a run of n bytes from the reader's buffer to the owner as consecutive
// WM_COMM_RXDATA chunks of at most 100 bytes, in order, all in one hand-over to the
// user-interface thread: one wake-up of that thread per run instead of one per chunk,
// which under a flood on a busy machine was what limited the rate. A chunk goes only while
// the port is open and its reader not being stopped: a handler may close the port between
// two chunks. The hand-over is queued and its answer awaited later (see the reader's loop).
platform::UiAnswer CRS232::HandOver(CRS232* port, const std::shared_ptr<Reader>& reader, DWORD n)
{
    const HWND owner = port->m_hOwner;
    // Owns the buffer: a join inside a handler answers the hand-over early, and the reader,
    // and with it the port's own reference, may be gone before the handler returns.
    return platform::QueueOnUiThread([port, reader, owner, n]() -> LRESULT {
        for (DWORD at = 0; at < n; at += kChunk) {
            // The reader's flag first: a handler that closed the port may have destroyed it.
            if (reader->stopped || !port->m_bConnected)
                break;
            const DWORD len = std::min(kChunk, n - at);
            SendMessageA(owner, WM_COMM_RXDATA, static_cast<WPARAM>(len),
                         reinterpret_cast<LPARAM>(reader->buf.data() + at));
        }
        return 0;
    });
}

UINT CRS232::CommReaderThread(LPVOID pParam)
{
    auto* port = static_cast<CRS232*>(pParam);
    HANDLE hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!hEvent) {
        MessageBoxA(nullptr, "Failed to create event for thread!", "comm Error!", MB_ICONWARNING | MB_OK);
        return 0;
    }
    if (!SetCommMask(port->m_hComm, EV_RXCHAR)) {
        CloseHandle(hEvent);
        return 0;
    }
    // Started by OpenPort after m_reader was set, and ClosePort waits for this thread
    // before it lets go of m_reader.
    const std::shared_ptr<Reader> reader = port->m_reader;
    while (port->m_bConnected) {
        DWORD events = 0;
        // Blocks until bytes arrive or the mask changes (ResetPort). A wait that fails
        // fails again at once (the device went away): leave instead of spinning, and tell
        // the owner without waiting for it, since it will close the port and join this
        // thread. A port being closed is no hang-up to report.
        if (!WaitCommEvent(port->m_hComm, &events, nullptr)) {
            if (GetLastError() == ERROR_DEVICE_NOT_CONNECTED && port->m_bConnected)
                PostMessageA(port->m_hOwner, WM_COMM_HANGUP, static_cast<WPARAM>(port->m_nPort), 0);
            break;
        }
        if (!(events & EV_RXCHAR))
            continue;
        // Drains the queue, a run per hand-over. The buffer is read into again only once the
        // owner has handled the run before it: until then the bytes wait in the driver's
        // queue, as while a handler runs. A drain that finds the queue empty leaves the last
        // answer to be awaited after the next wait: at the line rate it has long come by
        // then (a slow line's wait rests for the receive pace first), so the reader wakes
        // once per run and not twice. A port being closed is not read any more, so that a
        // flood of bytes cannot keep a closing reader reading.
        for (bool queued = true; queued;) {
            reader->lastRun.Wait();
            if (!port->m_bConnected || reader->stopped)
                break;
            const int n = port->ReadComm(reader->buf.data(), kRun);
            if (n <= 0)
                break;
            if (std::shared_ptr<capture::TrafficTap> tap = port->Tap())
                tap->OnReceived(std::span<const std::uint8_t>(reader->buf.data(), static_cast<std::size_t>(n)));
            reader->lastRun = HandOver(port, reader, static_cast<DWORD>(n));
            queued = QueuedIn(port->m_hComm) > 0;
        }
    }
    CloseHandle(hEvent);
    return 1;
}
