// The serial device calls over a pseudo-terminal: naming, exclusive open, line settings,
// modem lines, event waits, reads and writes, hang-up; and the event objects.
#include "app/DeliveryPace.h"
#include "platform/serial/NetworkTry.h"
#include "platform/serial/ReceivePace.h"
#include "platform/serial/Serial.h"
#include "platform/serial/SerialObjects.h"
#include "platform/serial/SerialTermios.h"
#include "tests/support/FakeModemLines.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Ser2net.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
HANDLE OpenCom1()
{
    return CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

class SerialDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_handle = OpenCom1();
        ASSERT_NE(m_handle, INVALID_HANDLE_VALUE);
    }
    void TearDown() override
    {
        if (m_handle != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(m_handle));
        }
    }

    PtyPair m_pty;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

} // namespace

// The names are port/PortNames' rule (tests/port): here, that a name opens the device it
// stands for, also as Win32 writes it, and anything else is a file not found, also where a
// variable names a device for it.
TEST(SerialOpen, PortNamesAndFailures)
{
    PtyPair pty;
    setenv("QUORVANE_COM7", pty.SlavePath().c_str(), 1);
    struct Case
    {
        const char* name;
        DWORD error; // ERROR_SUCCESS: opens
    };
    const Case cases[] = {
        {"COM1", ERROR_SUCCESS},        {"\\\\.\\COM1", ERROR_SUCCESS},  {"COM7", ERROR_FILE_NOT_FOUND},
        {"com1", ERROR_FILE_NOT_FOUND}, {nullptr, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        HANDLE h = CreateFileA(c.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (c.error == ERROR_SUCCESS) {
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            EXPECT_TRUE(CloseHandle(h));
        } else {
            EXPECT_EQ(h, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    unsetenv("QUORVANE_COM7");
}

// The port's refusal of a held device (tests/port) is ERROR_ACCESS_DENIED here, with the
// port's errno and words; a device path and the COM name of the same device are one device.
TEST(SerialOpen, PortIsHeldExclusivelyUntilClosed)
{
    PtyPair pty;
    HANDLE first =
        CreateFileA(pty.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE) << "a device path opens as it stands";
    EXPECT_EQ(OpenCom1(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetLastErrno(), EWOULDBLOCK);
    EXPECT_EQ(GetLastErrorText(), std::string("in use by another program: ") + std::strerror(EWOULDBLOCK));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_FALSE(CloseHandle(first)) << "a closed handle stays invalid";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    HANDLE again = OpenCom1();
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_NE(again, first) << "handles are never reused";
    CloseHandle(again);
}

TEST_F(SerialDevice, OpensRawWithoutFlowControl)
{
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_handle, &dcb));
    EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
    EXPECT_EQ(dcb.fOutX, 0u);
    EXPECT_EQ(dcb.fInX, 0u);
    EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
    // XON, XOFF, CR and NUL pass through untouched.
    const std::vector<unsigned char> bytes = {0x11, 0x13, '\r', '\n', 0x00, 0x7F, 0xC0, 0x03};
    m_pty.Send(bytes);
    std::vector<unsigned char> got(bytes.size());
    DWORD read = 0;
    COMSTAT stat{};
    while (ClearCommError(m_handle, nullptr, &stat) && stat.cbInQue < bytes.size())
        std::this_thread::yield();
    ASSERT_TRUE(ReadFile(m_handle, got.data(), static_cast<DWORD>(got.size()), &read, nullptr));
    EXPECT_EQ(read, bytes.size());
    EXPECT_EQ(got, bytes);
}

TEST(SerialSettings, RecordRoundTripsThroughTerminalSettings)
{
    struct Case
    {
        DWORD baud;
        BYTE size, parity, stop;
        bool accepted;
    };
    const Case cases[] = {
        {1200, 8, NOPARITY, ONESTOPBIT, true},    {9600, 7, ODDPARITY, TWOSTOPBITS, true},
        {38400, 6, EVENPARITY, ONESTOPBIT, true}, {19200, 5, MARKPARITY, ONESTOPBIT, true},
        {2400, 8, SPACEPARITY, ONESTOPBIT, true}, {12345, 8, NOPARITY, ONESTOPBIT, false},
        {9600, 9, NOPARITY, ONESTOPBIT, false},   {9600, 4, NOPARITY, ONESTOPBIT, false},
        {9600, 8, 5, ONESTOPBIT, false},          {9600, 8, NOPARITY, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << " " << int(c.size) << int(c.parity) << int(c.stop));
        termios tio{};
        cfsetospeed(&tio, B4800);
        tio.c_cflag = CS8;
        tio.c_iflag = IXON | ICRNL;
        tio.c_lflag = ECHO | ICANON;
        const termios before = tio;
        DCB dcb{};
        dcb.BaudRate = c.baud;
        dcb.ByteSize = c.size;
        dcb.Parity = c.parity;
        dcb.StopBits = c.stop;
        dcb.fParity = 1;
        ASSERT_EQ(platform::TermiosFromDcb(dcb, tio), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(std::memcmp(&tio, &before, sizeof tio), 0);
            continue;
        }
        EXPECT_EQ(tio.c_lflag & (ECHO | ICANON), 0u) << "raw";
        EXPECT_EQ(tio.c_iflag & (IXON | ICRNL), 0u) << "no translation, no XON/XOFF";
        DCB back{};
        platform::DcbFromTermios(tio, 0, back);
        EXPECT_EQ(back.BaudRate, c.baud);
        EXPECT_EQ(back.ByteSize, c.size);
        EXPECT_EQ(back.Parity, c.parity);
        EXPECT_EQ(back.StopBits, c.stop);
        EXPECT_EQ(back.fOutX, 0u);
        EXPECT_EQ(back.fOutxCtsFlow, 0u);
    }
}

// A byte with a parity or framing error must arrive as received: with INPCK on and neither
// IGNPAR nor PARMRK, Linux would hand it over as 0x00; IGNPAR would drop it, PARMRK would
// put 0xFF 0x00 before it, ISTRIP would clear its top bit. The line still sends and expects
// the parity bit.
TEST(SerialSettings, ParityIsOnTheLineWhileReceivedBytesPassAsTheyCame)
{
    struct Case
    {
        BYTE parity;
        tcflag_t cflag; // of PARENB | PARODD | CMSPAR
    };
    const Case cases[] = {{NOPARITY, 0},
                          {ODDPARITY, PARENB | PARODD},
                          {EVENPARITY, PARENB},
                          {MARKPARITY, PARENB | CMSPAR | PARODD},
                          {SPACEPARITY, PARENB | CMSPAR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.parity));
        termios tio{};
        tio.c_iflag = INPCK | IGNPAR | PARMRK | ISTRIP; // a device found with checking on
        DCB dcb{};
        dcb.BaudRate = 9600;
        dcb.ByteSize = 7;
        dcb.Parity = c.parity;
        dcb.fParity = 1; // as the port asks, also for no parity
        ASSERT_TRUE(platform::TermiosFromDcb(dcb, tio));
        EXPECT_EQ(tio.c_iflag & (INPCK | IGNPAR | PARMRK | ISTRIP), 0u);
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.cflag);
    }
}

// A pseudo-terminal keeps the speed and stop bits (it forces 8 bits, no parity).
TEST_F(SerialDevice, CommStateReachesTheDevice)
{
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_handle, &dcb));
    dcb.BaudRate = 38400;
    dcb.StopBits = TWOSTOPBITS;
    ASSERT_TRUE(SetCommState(m_handle, &dcb));
    DCB after{};
    ASSERT_TRUE(GetCommState(m_handle, &after));
    EXPECT_EQ(after.BaudRate, 38400u);
    EXPECT_EQ(after.StopBits, TWOSTOPBITS);
    dcb.BaudRate = 12345;
    EXPECT_FALSE(SetCommState(m_handle, &dcb));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(GetCommState(m_handle, &after));
    EXPECT_EQ(after.BaudRate, 38400u);
}

// Pseudo-terminals have no modem lines: the record still applies.
TEST_F(SerialDevice, LinesThatCannotBeSwitchedDoNotFailTheRecord)
{
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_handle, &dcb));
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    EXPECT_TRUE(SetCommState(m_handle, &dcb));
}

TEST_F(SerialDevice, DisabledDtrAndRtsAreDroppedAndEscapesSwitchThem)
{
    FakeModemLines modem;
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_handle, &dcb));
    EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_ENABLE);
    EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_ENABLE);
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    ASSERT_TRUE(SetCommState(m_handle, &dcb));
    EXPECT_EQ(modem.lines, 0);

    const std::pair<DWORD, int> steps[] = {
        {SETDTR, TIOCM_DTR}, {SETRTS, TIOCM_DTR | TIOCM_RTS}, {CLRDTR, TIOCM_RTS}, {CLRRTS, 0}};
    for (auto [function, lines] : steps) {
        EXPECT_TRUE(EscapeCommFunction(m_handle, function));
        EXPECT_EQ(modem.lines, lines) << "after function " << function;
    }
    EXPECT_FALSE(EscapeCommFunction(m_handle, 99));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SerialDevice, QueueCountAndPartialRead)
{
    std::vector<unsigned char> bytes(25);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i);
    m_pty.Send(bytes);
    COMSTAT stat{};
    do
        ASSERT_TRUE(ClearCommError(m_handle, nullptr, &stat));
    while (stat.cbInQue < 25);
    EXPECT_EQ(stat.cbInQue, 25u);

    unsigned char buf[10];
    DWORD read = 0;
    OVERLAPPED ov{};
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(ReadFile(m_handle, buf, 10, &read, &ov));
    EXPECT_EQ(read, 10u);
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ClearCommError(m_handle, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 15u);

    ASSERT_TRUE(PurgeComm(m_handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR));
    ASSERT_TRUE(ClearCommError(m_handle, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    ASSERT_TRUE(ReadFile(m_handle, buf, 10, &read, nullptr));
    EXPECT_EQ(read, 0u) << "reads never wait";
    CloseHandle(ov.hEvent);
}

TEST_F(SerialDevice, OverlappedWriteCompletesAtOnce)
{
    OVERLAPPED ov{};
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const unsigned char bytes[] = {0xC0, 0x01, 0xDB, 0xDC, 0xC0};
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(m_handle, bytes, sizeof bytes, &written, &ov));
    EXPECT_EQ(written, sizeof bytes);
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
    DWORD transferred = 0;
    EXPECT_TRUE(GetOverlappedResult(m_handle, &ov, &transferred, FALSE));
    EXPECT_EQ(transferred, sizeof bytes);
    EXPECT_EQ(m_pty.Receive(sizeof bytes), std::vector<unsigned char>(bytes, bytes + sizeof bytes));
    CloseHandle(ov.hEvent);
}

// Nobody reads the far end: the line backs up and the write ends at its time-out.
TEST_F(SerialDevice, WriteEndsAtItsTimeOut)
{
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 3000, 0, 50};
    ASSERT_TRUE(SetCommTimeouts(m_handle, &timeouts));
    std::vector<unsigned char> big(1 << 20, 0x55);
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(m_handle, big.data(), static_cast<DWORD>(big.size()), &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_LT(written, big.size());
}

TEST_F(SerialDevice, WaitReportsReceivedCharacters)
{
    ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
    DWORD events = 0;
    // The mask change itself ends one wait, with an empty event set.
    ASSERT_TRUE(WaitCommEvent(m_handle, &events, nullptr));
    EXPECT_EQ(events, 0u);
    m_pty.Send({0x41});
    ASSERT_TRUE(WaitCommEvent(m_handle, &events, nullptr));
    EXPECT_EQ(events, EV_RXCHAR);
}

// While bytes keep coming, a wait after a small drain rests out the pace before it reports:
// what arrived meanwhile is reported after it, whole, and a mask change ends the rest.
TEST_F(SerialDevice, PacedWaitsLoseNothingAndEndAtAMaskChange)
{
    ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
    DWORD events = 0;
    ASSERT_TRUE(WaitCommEvent(m_handle, &events, nullptr)); // the mask change's own wake-up
    auto readAll = [&] {
        std::vector<unsigned char> buf(16);
        DWORD n = 0;
        EXPECT_TRUE(ReadFile(m_handle, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr));
        buf.resize(n);
        return buf;
    };

    m_pty.Send({0x41});
    ASSERT_TRUE(WaitCommEvent(m_handle, &events, nullptr));
    EXPECT_EQ(events, EV_RXCHAR);
    EXPECT_EQ(readAll(), (std::vector<unsigned char>{0x41}));

    m_pty.Send({0x42, 0x43});
    ASSERT_TRUE(WaitCommEvent(m_handle, &events, nullptr));
    EXPECT_EQ(events, EV_RXCHAR);
    EXPECT_EQ(readAll(), (std::vector<unsigned char>{0x42, 0x43}));

    ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
    ASSERT_TRUE(WaitCommEvent(m_handle, &events, nullptr));
    EXPECT_EQ(events, 0u);
}

TEST_F(SerialDevice, ThreadedMaskChangeEndsPendingWait)
{
    ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
    DWORD events = 0;
    ASSERT_TRUE(WaitCommEvent(m_handle, &events, nullptr)); // takes the wake-up of the mask just set
    std::atomic<bool> waiting{false};
    BOOL result = FALSE;
    DWORD seen = 0xFFFF;
    std::thread waiter([&] {
        waiting = true;
        result = WaitCommEvent(m_handle, &seen, nullptr);
    });
    while (!waiting)
        std::this_thread::yield();
    ASSERT_TRUE(SetCommMask(m_handle, 0));
    waiter.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(seen, 0u);
}

// The far end goes away: waits fail at once from then on instead of reporting readiness,
// reads and writes fail quietly, and the handle still closes; the port opens again later.
TEST_F(SerialDevice, HangUpFailsWaitsReadsAndWritesButCloses)
{
    ASSERT_TRUE(SetCommMask(m_handle, EV_RXCHAR));
    DWORD events = 0;
    ASSERT_TRUE(WaitCommEvent(m_handle, &events, nullptr));
    m_pty.CloseMaster();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(WaitCommEvent(m_handle, &events, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
        EXPECT_EQ(events, 0u);
    }
    const unsigned char byte = 0x41;
    DWORD n = 0;
    EXPECT_FALSE(WriteFile(m_handle, &byte, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    unsigned char buf[4];
    EXPECT_FALSE(ReadFile(m_handle, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(CloseHandle(m_handle));
    m_handle = INVALID_HANDLE_VALUE;

    PtyPair replugged;
    m_handle = OpenCom1();
    EXPECT_NE(m_handle, INVALID_HANDLE_VALUE);
}

// A reconnect try's connection, once made, is the one that CreateFileA of its path goes on
// with; a connection that the reopening does not take (it opened another path, or nothing)
// is closed, not left holding the server's device.
TEST(SerialNetworkTryThreaded, AConnectionMadeIsLentToTheOpeningOfItsPathOnly)
{
    std::uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    ASSERT_NE(port, 0);
    const std::string url = "tcp://127.0.0.1:" + std::to_string(port);
    SilentServer elsewhere;
    const struct
    {
        const char* what;
        std::string opened; // the path the reopening opens; empty: none
        bool taken;
    } cases[] = {
        {"the same path", url, true},
        {"another path", "tcp://127.0.0.1:" + std::to_string(elsewhere.Port()), false},
        {"no opening", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::NetworkTry attempt;
        ASSERT_EQ(attempt.Start(url), platform::NetworkTry::State::Connecting);
        pollfd waiting{listener, POLLIN, 0};
        ASSERT_EQ(poll(&waiting, 1, kWaitMs), 1);
        const int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(server, 0);
        ASSERT_TRUE(WaitFor([&] { return attempt.Look() == platform::NetworkTry::State::Connected; }));

        HANDLE handle = INVALID_HANDLE_VALUE;
        attempt.Lend([&] {
            if (!c.opened.empty())
                handle = CreateFileA(c.opened.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OVERLAPPED, nullptr);
        });
        EXPECT_EQ(attempt.Look(), platform::NetworkTry::State::None);
        EXPECT_EQ(handle == INVALID_HANDLE_VALUE, c.opened.empty());
        // A byte, or the end of the connection; -1 when neither came.
        const auto receive = [&](char& byte) -> ssize_t {
            pollfd p{server, POLLIN, 0};
            return poll(&p, 1, kWaitMs) == 1 ? recv(server, &byte, 1, 0) : -1;
        };
        char byte = 0;
        if (c.taken) {
            // The handle writes on the try's connection.
            DWORD written = 0;
            EXPECT_TRUE(WriteFile(handle, "x", 1, &written, nullptr));
            EXPECT_EQ(receive(byte), 1);
            EXPECT_EQ(byte, 'x');
        } else {
            EXPECT_EQ(receive(byte), 0) << "the try's connection was left open";
        }
        if (handle != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(handle));
        }
        close(server);
    }
    // No opening of its own by any of them.
    pollfd more{listener, POLLIN, 0};
    EXPECT_EQ(poll(&more, 1, 0), 0);
    close(listener);
}

TEST(Events, ManualAndAutoReset)
{
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0) << "manual reset stays signalled";
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 1), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT) << "auto reset clears on a wait";

    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "named"), nullptr);
    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_TRUE(CloseHandle(automatic));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(manual));
}

// The receive pace on its own, with the dialog's figures, at set times: a quiet line is not
// paced, a slow one rests until 20 ms after the last report, and 100 ms once its stream has
// lasted 200 ms; a gap begins a new stream at the short pace; a fast one rests for the time
// 512 bytes take at its rate, a busy one not at all.
TEST(ReceivePace, RestDependsOnTheDrainBeforeTheWait)
{
    constexpr std::int64_t ms = 1'000'000;
    struct Case
    {
        const char* what;
        std::int64_t streamNs;    // reports every 20 ms for this long before the last two
        std::int64_t reportGapNs; // between the two last reports
        std::int64_t drained;     // bytes read after the last report
        std::int64_t waitAfterNs; // the wait begins this long after the last report
        std::int64_t restNs;
    };
    const Case cases[] = {
        {"nothing read: no rest", 0, 100 * ms, 0, 1 * ms, 0},
        {"slow line: until 20 ms after the report", 0, 100 * ms, 10, 5 * ms, 15 * ms},
        {"the pace already past", 0, 100 * ms, 10, 25 * ms, 0},
        {"fast line: 512 bytes' time at its rate", 0, 2 * ms, 128, 0, 8 * ms},
        {"busy line: a flood is not paced", 0, 100 * ms, 512, 0, 0},
        {"a stream of 100 ms keeps the short pace", 80 * ms, 20 * ms, 77, 1 * ms, 19 * ms},
        {"a steady stream: until 100 ms after the report", 300 * ms, 20 * ms, 77, 1 * ms, 99 * ms},
        {"steady reports 100 ms apart stay steady and paced", 300 * ms, 100 * ms, 384, 1 * ms, 99 * ms},
        {"a gap after a steady stream begins a new one", 300 * ms, 130 * ms, 10, 5 * ms, 15 * ms},
        {"a steady fast line: 512 bytes' time", 300 * ms, 2 * ms, 128, 0, 8 * ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ReceivePace pace(delivery_pace::ReceiveFigures());
        const std::int64_t t0 = 1000 * ms;
        for (std::int64_t t = t0 - c.reportGapNs - c.streamNs; t < t0 - c.reportGapNs; t += 20 * ms)
            pace.NoteReport(t);
        pace.NoteReport(t0 - c.reportGapNs);
        pace.NoteReport(t0);
        pace.NoteRead(c.drained);
        EXPECT_EQ(pace.RestBeforeWait(t0 + c.waitAfterNs), c.restNs);
        EXPECT_EQ(pace.RestBeforeWait(t0 + c.waitAfterNs), 0) << "the drain is counted once";
    }

    // Without figures (a program that gives none) a wait never rests.
    platform::ReceivePace unpaced(platform::ReceivePaceFigures{});
    unpaced.NoteReport(1000 * ms);
    unpaced.NoteReport(1020 * ms);
    unpaced.NoteRead(10);
    EXPECT_EQ(unpaced.RestBeforeWait(1021 * ms), 0);
}

// Failures driven for real reach the caller as the error the dialog tells apart, with the
// errno and the port's words kept (a held device: SerialOpen; a refused setting, a write's
// time-out and a hang-up: SerialDevice). No kind of port failure reads as success, and one
// the layer has no error of its own for is the general failure.
TEST(SerialErrors, EachFailureReachesTheCallerWithItsReason)
{
    EXPECT_EQ(CreateFileA("/nonexistent/ttyUSB9", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetLastErrno(), ENOENT);
    EXPECT_EQ(GetLastErrorText(), std::strerror(ENOENT));

    char name[] = "/tmp/serial_errors_XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    EXPECT_EQ(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE) << "a file that is no terminal";
    EXPECT_EQ(GetLastErrno(), ENOTTY);
    EXPECT_EQ(GetLastErrorText(), std::string("not a terminal: ") + std::strerror(ENOTTY));
    close(file);
    unlink(name);

    // An error without errno: a text for its code, and the errno of the last failure gone.
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetLastErrno(), 0);
    EXPECT_EQ(GetLastErrorText(), "invalid handle");
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetLastErrno(), 0);

    EXPECT_EQ(platform::ErrorOfPort(port::PortError::None), ERROR_SUCCESS);
    // Other is the last kind.
    for (int kind = static_cast<int>(port::PortError::NotFound); kind <= static_cast<int>(port::PortError::Other);
         ++kind)
        EXPECT_NE(platform::ErrorOfPort(static_cast<port::PortError>(kind)), ERROR_SUCCESS) << "kind " << kind;
    EXPECT_EQ(platform::ErrorOfPort(port::PortError::Other), ERROR_GEN_FAILURE);
}
