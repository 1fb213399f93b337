// The serial port on a pseudo-terminal: opening and its refusals, the reader's deliveries,
// partial reads, the transmit buffer, the modem lines, closing during a delivery, hang-up.
#include "comm/RS232.h"
#include "comm/SLIP.h"
#include "tests/support/FakeModemLines.h"
#include "tests/support/PortOwner.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ThreadProbe.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <chrono>
#include <numeric>
#include <string>
#include <thread>

namespace {
using Bytes = std::vector<BYTE>;

Bytes Sequence(size_t n)
{
    Bytes bytes(n);
    std::iota(bytes.begin(), bytes.end(), BYTE{0});
    return bytes;
}

// Bytes whose values do not repeat with any short period, so that bytes of a later run in
// the same place of a buffer differ from those of an earlier one.
Bytes PseudoRandom(size_t n)
{
    Bytes bytes(n);
    std::uint32_t state = 12345;
    for (BYTE& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<BYTE>(state >> 16);
    }
    return bytes;
}

using testsupport::WorkerThreadCount;

void ExpectClosed(const CRS232& port)
{
    EXPECT_EQ(port.m_bConnected, FALSE);
    EXPECT_EQ(port.m_hComm, nullptr);
    EXPECT_EQ(port.m_ovRead.hEvent, nullptr);
    EXPECT_EQ(port.m_ovWrite.hEvent, nullptr);
}

class SerialPort : public ::testing::Test
{
protected:
    int Open(int nPort = 1, int nBaud = 9600)
    {
        m_port.SetPortParams(m_owner.Handle(), nPort, nBaud, 8, 0, 0);
        return m_port.OpenPort();
    }

    PtyPair m_pty;
    PortOwner m_owner;
    CSLIP m_port;
};
} // namespace

TEST_F(SerialPort, ThreadedOpenRefusalsLeaveNothingHeld)
{
    EXPECT_EQ(m_port.OpenPort(), 0) << "no owner yet";
    ExpectClosed(m_port);
    EXPECT_EQ(m_port.GetOpenError(), ERROR_INVALID_PARAMETER);

    setenv("QUORVANE_COM7", m_pty.SlavePath().c_str(), 1);
    for (int nPort : {0, 7, -1}) {
        EXPECT_EQ(Open(nPort), 0) << "COM" << nPort;
        ExpectClosed(m_port);
    }
    unsetenv("QUORVANE_COM7");

    EXPECT_EQ(Open(1, 12345), 0) << "a speed the line cannot do";
    ExpectClosed(m_port);
    EXPECT_EQ(m_port.GetOpenError(), ERROR_INVALID_PARAMETER);

    // The reason of a refusal is kept for the caller, errno and words.
    HANDLE other = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(Open(), 0) << "held by another program";
    ExpectClosed(m_port);
    EXPECT_EQ(m_port.GetOpenError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(m_port.GetOpenErrno(), EWOULDBLOCK);
    EXPECT_NE(m_port.GetOpenErrorText().find("in use by another program"), std::string::npos)
        << m_port.GetOpenErrorText();
    CloseHandle(other);

    EXPECT_EQ(Open(), 1) << "and free again";
    EXPECT_EQ(m_port.GetOpenError(), ERROR_SUCCESS);
    EXPECT_EQ(m_port.GetOpenErrorText(), "");
}

// A device path is opened as given, whatever COM<n> would name.
TEST_F(SerialPort, ThreadedDevicePathOpensInPlaceOfTheComName)
{
    unsetenv("QUORVANE_COM2");
    m_port.SetDevicePath(m_pty.SlavePath());
    ASSERT_EQ(Open(2), 1) << m_port.GetOpenErrorText();
    const BYTE hello[] = {'h', 'i'};
    EXPECT_EQ(m_port.WriteComm(hello, 2), 1);
    char got[2] = {};
    EXPECT_TRUE(WaitFor([&] { return read(m_pty.Master(), got, 2) == 2; }));
    EXPECT_EQ(std::string(got, 2), "hi");
    m_port.ClosePort();

    m_port.SetDevicePath("/nonexistent/ttyUSB9");
    EXPECT_EQ(Open(2), 0);
    ExpectClosed(m_port);
    EXPECT_EQ(m_port.GetOpenError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(m_port.GetOpenErrno(), ENOENT);
    EXPECT_EQ(m_port.GetOpenErrorText(), std::strerror(ENOENT));
}

TEST_F(SerialPort, ThreadedOpenConfiguresAndCloseReleases)
{
    FakeModemLines modem;
    ASSERT_EQ(Open(1, 38400), 1);
    EXPECT_EQ(m_port.m_bConnected, TRUE);
    EXPECT_NE(m_port.m_hComm, nullptr);
    EXPECT_NE(m_port.m_ovRead.hEvent, nullptr);
    EXPECT_NE(m_port.m_ovWrite.hEvent, nullptr);
    EXPECT_EQ(modem.lines, 0) << "DTR and RTS are off until the operator raises them";
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_port.m_hComm, &dcb));
    EXPECT_EQ(dcb.BaudRate, 38400u);
    DWORD mask = 0;
    ASSERT_TRUE(GetCommMask(m_port.m_hComm, &mask));
    EXPECT_EQ(mask, EV_RXCHAR);

    EXPECT_EQ(m_port.ClosePort(), 1);
    ExpectClosed(m_port);
    EXPECT_EQ(m_port.ClosePort(), 1) << "closing a closed port changes nothing";
    ExpectClosed(m_port);

    // Nothing reads the line any more.
    m_pty.Send({1, 2, 3});
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_owner.rx.empty());
}

// Bytes written at once, fewer than, as many as and more than the reader takes per
// hand-over: all arrive, in order, in chunks of 1 to 100 bytes. Written from a thread of
// its own, since a far end that writes more than the driver holds waits for the reader,
// which waits for this thread.
TEST_F(SerialPort, ThreadedBurstArrivesInOrderInChunksOfAtMost100)
{
    ASSERT_EQ(Open(), 1);
    for (size_t size : {250u, 4096u, 10000u}) {
        m_owner.rx.clear();
        const Bytes sent = PseudoRandom(size);
        std::thread farEnd([&] { m_pty.Send(sent); });
        const bool arrived = WaitFor([&] { return m_owner.Received().size() >= sent.size(); });
        farEnd.join();
        ASSERT_TRUE(arrived) << size << " bytes";
        EXPECT_EQ(m_owner.Received(), sent) << size << " bytes";
        for (const Bytes& chunk : m_owner.rx) {
            EXPECT_GE(chunk.size(), 1u);
            EXPECT_LE(chunk.size(), 100u);
        }
        EXPECT_GE(m_owner.rx.size(), (size + 99) / 100);
    }
}

// The reader hands a run of many chunks over at once (it was held by a delivery while the
// run queued up); the owner closes the port in its handler of the run's first chunk. No
// further chunk of the run is delivered, and the handler can still read its own chunk after
// the close.
TEST_F(SerialPort, ThreadedCloseInsideRxHandlerEndsTheRun)
{
    ASSERT_EQ(Open(), 1);
    m_pty.Send({0xAA});
    ASSERT_TRUE(WaitUntilQueued(1)) << "the reader waits for its first hand-over";
    const Bytes run = PseudoRandom(1000);
    m_pty.Send(run);
    // Waits without handling events, so that the reader stays held.
    COMSTAT stat{};
    for (int i = 0; i < kWaitMs && ClearCommError(m_port.m_hComm, nullptr, &stat) && stat.cbInQue < run.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(stat.cbInQue, run.size());

    bool readAfterClose = false;
    m_owner.onBytes = [&](UINT message, const BYTE* bytes, std::size_t n) {
        if (message != WM_COMM_RXDATA || m_owner.rx.size() != 2)
            return;
        EXPECT_EQ(m_port.ClosePort(), 1);
        readAfterClose = Bytes(bytes, bytes + n) == Bytes(run.begin(), run.begin() + static_cast<long>(n));
    };
    ASSERT_TRUE(WaitFor([&] { return m_owner.rx.size() >= 2; }));
    m_owner.onBytes = nullptr;
    ExpectClosed(m_port);
    EXPECT_TRUE(readAfterClose);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_owner.rx.size(), 2u) << "delivered after the close";
    EXPECT_EQ(m_owner.rx[0], Bytes{0xAA});
    EXPECT_EQ(m_owner.rx[1].size(), 100u) << "the run is handed over whole";
}

// While a handler runs (slowly), the far end keeps sending: the reader takes nothing into
// the buffer that holds the chunk being handled until its handler has returned.
TEST_F(SerialPort, ThreadedChunkStaysUntouchedWhileItsHandlerRuns)
{
    ASSERT_EQ(Open(), 1);
    const Bytes sent = PseudoRandom(3000);
    int overwritten = 0;
    m_owner.onBytes = [&](UINT message, const BYTE* bytes, std::size_t n) {
        if (message != WM_COMM_RXDATA || m_owner.rx.size() % 10 != 1)
            return;
        const Bytes before(bytes, bytes + n);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        overwritten += Bytes(bytes, bytes + n) != before;
    };
    std::thread farEnd([&] {
        for (size_t at = 0; at < sent.size(); at += 300)
            m_pty.Send(Bytes(sent.begin() + static_cast<long>(at), sent.begin() + static_cast<long>(at + 300)));
    });
    const bool arrived = WaitFor([&] { return m_owner.Received().size() >= sent.size(); });
    farEnd.join();
    m_owner.onBytes = nullptr;
    ASSERT_TRUE(arrived);
    EXPECT_EQ(m_owner.Received(), sent);
    EXPECT_EQ(overwritten, 0);
}

// ReadComm alone, on a device opened without the reader.
TEST(SerialPortRead, TakesWhatIsQueuedNeverMoreThanAsked)
{
    PtyPair pty;
    CRS232 port;
    port.m_hComm = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port.m_hComm, INVALID_HANDLE_VALUE);
    port.m_ovRead.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);

    BYTE buf[100];
    EXPECT_EQ(port.ReadComm(buf, 10), 0) << "nothing queued";
    pty.Send(Sequence(25));
    COMSTAT stat{};
    while (ClearCommError(port.m_hComm, nullptr, &stat) && stat.cbInQue < 25)
        std::this_thread::yield();
    EXPECT_EQ(port.ReadComm(buf, 10), 10);
    EXPECT_EQ(Bytes(buf, buf + 10), Sequence(10));
    ASSERT_TRUE(ClearCommError(port.m_hComm, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 15u);
    EXPECT_EQ(port.ReadComm(buf, 100), 15);
    EXPECT_EQ(port.ReadComm(buf, 0), 0);
    EXPECT_EQ(port.ClosePort(), 1);
    ExpectClosed(port);
}

TEST_F(SerialPort, ThreadedTransmitBufferWritesWholeMessagesAndEmpties)
{
    // Closed: nothing written, nothing reported, the buffer empties anyway.
    m_port.BeginTx();
    for (BYTE b : {9, 9, 9})
        EXPECT_EQ(m_port.PutTxByte(b), 1);
    m_port.FlushTx();
    EXPECT_EQ(g_nTxLen, 0);
    EXPECT_TRUE(m_owner.tx.empty());

    ASSERT_EQ(Open(), 1);
    const Bytes shortMessage = {'$', '?', '\r'};
    const Bytes full = Sequence(256);
    for (const Bytes& message : {shortMessage, full}) {
        m_port.BeginTx();
        for (BYTE b : message)
            m_port.PutTxByte(b);
        m_port.FlushTx();
        EXPECT_EQ(g_nTxLen, 0);
        ASSERT_FALSE(m_owner.tx.empty());
        EXPECT_EQ(m_owner.tx.back(), message) << "reported as written, inside FlushTx";
        EXPECT_EQ(m_pty.Receive(message.size()), message);
    }

    // A byte beyond the 256th is dropped; nothing is written past the buffer.
    m_port.BeginTx();
    for (BYTE b : full)
        m_port.PutTxByte(b);
    EXPECT_EQ(m_port.PutTxByte(0xEE), 1);
    EXPECT_EQ(g_nTxLen, 256);
    m_port.FlushTx();
    EXPECT_EQ(m_owner.tx.back(), full);
    EXPECT_EQ(m_pty.Receive(256), full);
}

TEST_F(SerialPort, ThreadedLineOperationsSwitchOneLineEachOnlyWhenOpen)
{
    FakeModemLines modem;
    m_port.SetDTR();
    m_port.SetRTS();
    m_port.ClrDTR();
    m_port.ClrRTS();
    EXPECT_TRUE(modem.calls.empty()) << "closed: nothing happens";

    ASSERT_EQ(Open(), 1);
    struct Step
    {
        void (CRS232::*op)();
        unsigned long request;
        int bit;
        int lines;
    };
    const Step steps[] = {{&CRS232::SetDTR, TIOCMBIS, TIOCM_DTR, TIOCM_DTR},
                          {&CRS232::SetRTS, TIOCMBIS, TIOCM_RTS, TIOCM_DTR | TIOCM_RTS},
                          {&CRS232::ClrDTR, TIOCMBIC, TIOCM_DTR, TIOCM_RTS},
                          {&CRS232::ClrRTS, TIOCMBIC, TIOCM_RTS, 0}};
    for (const Step& step : steps) {
        modem.calls.clear();
        (m_port.*step.op)();
        ASSERT_EQ(modem.calls.size(), 1u);
        EXPECT_EQ(modem.calls[0], std::make_pair(step.request, step.bit));
        EXPECT_EQ(modem.lines, step.lines);
    }

    // Closing drops DTR.
    m_port.SetDTR();
    modem.calls.clear();
    m_port.ClosePort();
    ASSERT_FALSE(modem.calls.empty());
    EXPECT_EQ(modem.calls[0], std::make_pair(static_cast<unsigned long>(TIOCMBIC), TIOCM_DTR));
}

// The reader is blocked in a delivery that the user-interface thread has not taken yet
// when the port closes: the close neither deadlocks nor lets the chunk through afterwards,
// and the next opening starts clean. Repeated, as the race has many interleavings.
TEST_F(SerialPort, ThreadedCloseWhileDeliveryPendingNeverDeadlocks)
{
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(Open(), 1) << "iteration " << i;
        m_pty.Send({static_cast<BYTE>(i), 0x55});
        ASSERT_TRUE(WaitUntilQueued(1)) << "iteration " << i;
        EXPECT_EQ(m_port.ClosePort(), 1);
        ExpectClosed(m_port);
        QCoreApplication::processEvents();
        ASSERT_TRUE(m_owner.rx.empty()) << "delivered after close, iteration " << i;
    }
    // And the port still delivers when the owner takes its messages.
    ASSERT_EQ(Open(), 1);
    m_pty.Send({0x42});
    ASSERT_TRUE(WaitFor([&] { return !m_owner.rx.empty(); }));
    EXPECT_EQ(m_owner.Received(), Bytes{0x42});
}

// The owner closes the port from inside its own handler of a chunk (the reader is blocked
// on that very delivery): the close returns, the handler still reads its chunk.
TEST_F(SerialPort, ThreadedCloseInsideRxHandler)
{
    for (int i = 0; i < 20; ++i) {
        m_owner.rx.clear();
        m_owner.onMessage = [&](UINT message, const Bytes&) {
            if (message == WM_COMM_RXDATA) {
                EXPECT_EQ(m_port.ClosePort(), 1);
            }
        };
        ASSERT_EQ(Open(), 1);
        m_pty.Send(Sequence(30));
        ASSERT_TRUE(WaitFor([&] { return !m_owner.rx.empty(); }));
        m_owner.onMessage = nullptr;
        ExpectClosed(m_port);
        EXPECT_EQ(m_owner.rx.size(), 1u);
        m_pty.ReceiveAvailable();
        // Whatever was not read before the close is gone with the purge.
        ASSERT_EQ(Open(), 1);
        ASSERT_EQ(m_port.ClosePort(), 1);
    }
}

// The device goes away: the reader leaves by itself (no spinning on a dead line), writes
// fail quietly, and the port closes and opens again on the next device.
TEST_F(SerialPort, ThreadedHangUpEndsReaderPortStaysClosableAndReopens)
{
    ASSERT_EQ(WorkerThreadCount(), 0);
    ASSERT_EQ(Open(), 1);
    ASSERT_TRUE(WaitFor([&] { return WorkerThreadCount() == 1; }));
    m_pty.CloseMaster();
    ASSERT_TRUE(WaitFor([&] { return WorkerThreadCount() == 0; })) << "the reader must leave on hang-up";
    EXPECT_EQ(m_port.m_bConnected, TRUE) << "the owner still sees an open port until it closes it";
    ASSERT_TRUE(WaitFor([&] { return m_owner.hangUps == 1; })) << "the owner is told once, on its own thread";

    m_port.BeginTx();
    m_port.PutTxByte(0x41);
    m_port.FlushTx();
    EXPECT_TRUE(m_owner.tx.empty());
    EXPECT_EQ(g_nTxLen, 0);

    EXPECT_EQ(m_port.ClosePort(), 1);
    ExpectClosed(m_port);

    PtyPair replugged;
    ASSERT_EQ(Open(), 1);
    replugged.Send({7, 8, 9});
    ASSERT_TRUE(WaitFor([&] { return m_owner.Received().size() == 3; }));
    EXPECT_EQ(m_owner.Received(), (Bytes{7, 8, 9}));
}
