// The plain serial port (port/SerialPort.h) on pseudo-terminals: the test plays the far end
// on the master, whose termios calls see the settings of the slave that the port holds.
#include "port/SerialPort.h"

#include "tests/support/PtyPair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using port::PortError;
using port::ReadResult;
using port::SerialPort;

constexpr int kBoundMs = 60000; // only keeps a broken test from hanging

termios FarEndModes(const PtyPair& pty)
{
    termios tio{};
    EXPECT_EQ(tcgetattr(pty.Master(), &tio), 0) << std::strerror(errno);
    return tio;
}

std::vector<std::uint8_t> Pattern(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(PortSerialOpen, FailuresSayWhyAndHoldNothing)
{
    SerialPort port;
    port::PortStatus status = port.Open("/nonexistent/ttyUSB9");
    EXPECT_EQ(status.error, PortError::NotFound);
    EXPECT_EQ(status.errnoValue, ENOENT);
    EXPECT_EQ(status.text, std::strerror(ENOENT));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Fd(), -1);

    // A file that is no terminal: refused after the lock was taken, which must be let go.
    char name[] = "/tmp/port_serial_test_XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    status = port.Open(name);
    EXPECT_EQ(status.error, PortError::NotATerminal);
    EXPECT_EQ(status.text, std::string("not a terminal: ") + std::strerror(ENOTTY));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(flock(file, LOCK_EX | LOCK_NB), 0) << "the failed open left the lock held";
    close(file);
    unlink(name);
}

TEST(PortSerialOpen, ASecondOpenIsBusyAndTheFirstKeepsTheDevice)
{
    PtyPair pty;
    SerialPort first;
    ASSERT_TRUE(first.Open(pty.SlavePath()).Ok());
    EXPECT_EQ(first.Path(), pty.SlavePath());

    SerialPort second;
    const port::PortStatus status = second.Open(pty.SlavePath());
    EXPECT_EQ(status.error, PortError::Busy);
    EXPECT_EQ(status.errnoValue, EWOULDBLOCK);
    EXPECT_EQ(status.text, std::string("in use by another program: ") + std::strerror(EWOULDBLOCK));
    EXPECT_FALSE(second.IsOpen());

    // The first still works; once it is closed (here by a move and the destructor) the
    // device is free again.
    pty.Send({'o', 'k'});
    std::array<std::uint8_t, 8> buf{};
    EXPECT_EQ(first.Read(buf, kBoundMs).count, 2u);
    {
        SerialPort moved = std::move(first);
        EXPECT_FALSE(first.IsOpen());
        EXPECT_TRUE(moved.IsOpen());
    }
    EXPECT_TRUE(second.Open(pty.SlavePath()).Ok());
}

// Open saves the modes and puts raw ones in force (no input checking either, so a damaged
// byte is handed over as it came); Close puts the saved ones back, whole, and takes the
// exclusive mark away, whether the line was set in between or a setting was refused. The
// modes are read through another descriptor of the device, as the next program finds them.
TEST(PortSerialOpen, CloseRestoresTheModesAndTheExclusiveMark)
{
    PtyPair pty;
    const int other = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    termios cooked{};
    ASSERT_EQ(tcgetattr(other, &cooked), 0);
    cooked.c_iflag |= IXON | ICRNL | INPCK | IGNPAR | PARMRK;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_cc[VMIN] = 1;
    cooked.c_cc[VTIME] = 5;
    cfsetispeed(&cooked, B2400);
    cfsetospeed(&cooked, B2400);
    ASSERT_EQ(tcsetattr(other, TCSANOW, &cooked), 0);
    termios found{};
    ASSERT_EQ(tcgetattr(other, &found), 0);

    for (const std::uint32_t baud : {115200u, 12345u}) {
        SCOPED_TRACE(baud);
        SerialPort port;
        ASSERT_TRUE(port.Open(pty.SlavePath()).Ok());
        termios now{};
        ASSERT_EQ(tcgetattr(other, &now), 0);
        EXPECT_FALSE(now.c_lflag & (ICANON | ECHO)) << "raw while open";
        EXPECT_FALSE(now.c_iflag & (IXON | ICRNL | INPCK | IGNPAR | PARMRK));
        int exclusive = 0;
        ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
        EXPECT_TRUE(exclusive);
        port::LineSettings line;
        line.baud = baud;
        EXPECT_EQ(port.SetLine(line).Ok(), baud != 12345u);

        port.Close();
        port.Close(); // idempotent
        EXPECT_FALSE(port.IsOpen());
        termios after{};
        ASSERT_EQ(tcgetattr(other, &after), 0);
        EXPECT_EQ(after.c_iflag, found.c_iflag);
        EXPECT_EQ(after.c_oflag, found.c_oflag);
        EXPECT_EQ(after.c_cflag, found.c_cflag);
        EXPECT_EQ(after.c_lflag, found.c_lflag);
        EXPECT_EQ(cfgetospeed(&after), B2400);
        EXPECT_EQ(std::memcmp(after.c_cc, found.c_cc, sizeof after.c_cc), 0);
        ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
        EXPECT_FALSE(exclusive);
    }
    close(other);
}

TEST(PortSerialOpen, CallsOnAClosedPortFailWithNotOpen)
{
    SerialPort port;
    std::array<std::uint8_t, 4> buf{};
    port::LineSettings line;
    std::size_t count = 0;
    unsigned lines = 0;
    const port::PortStatus statuses[] = {
        port.SetLine(line),
        port.GetLine(line),
        port.Drain(),
        port.Purge(true, true),
        port.InputQueued(count),
        port.OutputQueued(count),
        port.SetModemLines(port::kDtr, true),
        port.GetModemLines(lines),
        port.WriteAll(buf).status,
        port.Read(buf, 0).status,
        port.ReadAvailable(buf).status,
    };
    for (const port::PortStatus& status : statuses)
        EXPECT_EQ(status.error, PortError::NotOpen) << status.text;
    EXPECT_EQ(port.Wait(0), port::Readiness::Failed);
}

// The settings and the terminal modes they stand for; OneAndHalf is set as two stop bits.
struct LineCase
{
    std::uint32_t baud;
    int dataBits;
    port::Parity parity;
    port::StopBits stopBits;
    speed_t speed;
    tcflag_t size, parityFlags;
    bool twoStops;
};
using P = port::Parity;
using S = port::StopBits;
const LineCase kLineCases[] = {
    {9600, 8, P::None, S::One, B9600, CS8, 0, false},
    {115200, 7, P::Even, S::Two, B115200, CS7, PARENB, true},
    {50, 5, P::Odd, S::OneAndHalf, B50, CS5, PARENB | PARODD, true},
    {921600, 6, P::Mark, S::One, B921600, CS6, PARENB | PARODD | CMSPAR, false},
    {1200, 8, P::Space, S::One, B1200, CS8, PARENB | CMSPAR, false},
};

port::LineSettings LineOf(const LineCase& c)
{
    port::LineSettings line;
    line.baud = c.baud;
    line.dataBits = c.dataBits;
    line.parity = c.parity;
    line.stopBits = c.stopBits;
    return line;
}

TEST(PortSerialLine, SettingsMapToTerminalModesAndBack)
{
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.baud);
        termios tio{};
        tio.c_iflag = INPCK | IGNPAR | PARMRK | ISTRIP | IXON | ICRNL; // a device found cooked, checking
        tio.c_lflag = ICANON | ECHO;
        ASSERT_TRUE(port::TermiosFromLine(LineOf(c), tio));
        EXPECT_EQ(cfgetospeed(&tio), c.speed);
        EXPECT_EQ(cfgetispeed(&tio), c.speed);
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parityFlags);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStops);
        EXPECT_EQ(tio.c_iflag & (INPCK | IGNPAR | PARMRK | ISTRIP), 0u) << "a damaged byte is handed over as received";
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u) << "raw";

        const port::LineSettings back = port::LineFromTermios(tio);
        EXPECT_EQ(back.baud, c.baud);
        EXPECT_EQ(back.dataBits, c.dataBits);
        EXPECT_EQ(back.parity, c.parity);
        EXPECT_EQ(back.stopBits, c.twoStops ? S::Two : S::One);
    }
}

// A pseudo-terminal keeps the speed, the stop bits and the kind of parity (it forces 8
// bits and clears PARENB): those must reach the far end.
TEST(PortSerialLine, SettingsReachTheDevice)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath()).Ok());
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.baud);
        ASSERT_TRUE(port.SetLine(LineOf(c)).Ok());
        const termios far = FarEndModes(pty);
        EXPECT_EQ(cfgetospeed(&far), c.speed);
        EXPECT_EQ(far.c_cflag & (PARODD | CMSPAR), c.parityFlags & (PARODD | CMSPAR));
        EXPECT_EQ((far.c_cflag & CSTOPB) != 0, c.twoStops);
        port::LineSettings back;
        ASSERT_TRUE(port.GetLine(back).Ok());
        EXPECT_EQ(back.baud, c.baud);
    }
}

TEST(PortSerialLine, ARefusedSettingLeavesThePreviousInForce)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath()).Ok());
    port::LineSettings good;
    good.baud = 19200;
    good.stopBits = port::StopBits::Two;
    ASSERT_TRUE(port.SetLine(good).Ok());

    port::LineSettings badBaud = good, badBits = good;
    badBaud.baud = 12345;
    badBaud.stopBits = port::StopBits::One;
    badBits.baud = 9600;
    badBits.stopBits = port::StopBits::One;
    badBits.dataBits = 9;
    for (const port::LineSettings& bad : {badBaud, badBits}) {
        const port::PortStatus status = port.SetLine(bad);
        EXPECT_EQ(status.error, PortError::BadSetting);
        EXPECT_EQ(status.errnoValue, 0);
        const termios far = FarEndModes(pty);
        EXPECT_EQ(cfgetospeed(&far), B19200);
        EXPECT_TRUE(far.c_cflag & CSTOPB);
    }
}

TEST(PortSerialRead, BytesNothingAtTheTimeOutAndPurge)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath()).Ok());
    std::array<std::uint8_t, 16> buf{};
    EXPECT_EQ(port.Read(buf, 20).kind, ReadResult::Kind::Nothing);
    EXPECT_EQ(port.ReadAvailable(buf).kind, ReadResult::Kind::Nothing);

    pty.Send({1, 2, 3});
    const ReadResult got = port.Read(buf, kBoundMs);
    ASSERT_EQ(got.kind, ReadResult::Kind::Bytes);
    EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + got.count), (std::vector<std::uint8_t>{1, 2, 3}));

    // Bytes received and not read are discarded by the purge of the input.
    pty.Send({4, 5, 6, 7});
    ASSERT_EQ(port.Wait(kBoundMs), port::Readiness::Readable);
    std::size_t queued = 0;
    ASSERT_TRUE(port.InputQueued(queued).Ok());
    EXPECT_GT(queued, 0u);
    ASSERT_TRUE(port.Purge(true, false).Ok());
    ASSERT_TRUE(port.InputQueued(queued).Ok());
    EXPECT_EQ(queued, 0u);
    EXPECT_EQ(port.Read(buf, 20).kind, ReadResult::Kind::Nothing);
}

TEST(PortSerialRead, AWakeDescriptorEndsAWait)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath()).Ok());
    int wake[2];
    ASSERT_EQ(pipe(wake), 0);
    ASSERT_EQ(write(wake[1], "x", 1), 1);
    EXPECT_EQ(port.Wait(kBoundMs, wake[0]), port::Readiness::Woken);
    EXPECT_EQ(port.Wait(20, -1, false), port::Readiness::TimedOut);
    close(wake[0]);
    close(wake[1]);
}

// The far end going away is an event every call then reports at once, until the close.
TEST(PortSerialRead, AHangUpIsReportedByEveryCallUntilTheClose)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath()).Ok());
    pty.CloseMaster();
    std::array<std::uint8_t, 16> buf{};
    const ReadResult got = port.Read(buf, kBoundMs);
    EXPECT_EQ(got.kind, ReadResult::Kind::HungUp);
    EXPECT_EQ(got.status.error, PortError::HungUp);
    EXPECT_TRUE(port.HungUp());
    EXPECT_EQ(port.Wait(kBoundMs), port::Readiness::HungUp);
    EXPECT_EQ(port.Read(buf, kBoundMs).kind, ReadResult::Kind::HungUp);
    const std::vector<std::uint8_t> bytes(8, 0x55);
    EXPECT_EQ(port.WriteAll(bytes, kBoundMs).status.error, PortError::HungUp);
    EXPECT_EQ(port.WriteAll({}, kBoundMs).status.error, PortError::HungUp) << "also a write of nothing";
    EXPECT_TRUE(port.IsOpen()) << "held until the close";
    port.Close();
    EXPECT_FALSE(port.HungUp());
}

// More than the pseudo-terminal's buffers hold goes out whole while the far end reads.
TEST(PortSerialWriteThreaded, WriteAllWaitsForRoomAndLosesNothing)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath()).Ok());
    const std::vector<std::uint8_t> bytes = Pattern(1 << 20);
    std::vector<unsigned char> received;
    std::thread farEnd([&] { received = pty.Receive(bytes.size()); });
    const port::WriteResult wrote = port.WriteAll(bytes, kBoundMs);
    farEnd.join();
    EXPECT_TRUE(wrote.status.Ok()) << wrote.status.text;
    EXPECT_EQ(wrote.count, bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), received.begin(), received.end()));
    EXPECT_TRUE(port.Drain().Ok());
}

// Nobody reads: the write stops at its time-out, and what it counts is what went out.
TEST(PortSerialWrite, ATimedOutWriteCountsWhatWentOut)
{
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath()).Ok());
    const std::vector<std::uint8_t> bytes = Pattern(1 << 20);
    const port::WriteResult wrote = port.WriteAll(bytes, 50);
    EXPECT_EQ(wrote.status.error, PortError::TimedOut);
    EXPECT_EQ(wrote.status.text, "timed out");
    ASSERT_GT(wrote.count, 0u);
    ASSERT_LT(wrote.count, bytes.size());
    const std::vector<unsigned char> received = pty.Receive(wrote.count);
    EXPECT_TRUE(
        std::equal(bytes.begin(), bytes.begin() + static_cast<long>(wrote.count), received.begin(), received.end()));
    EXPECT_TRUE(pty.ReceiveAvailable().empty()) << "nothing beyond the count went out";
}

} // namespace
