// The serial device among other programs: one that reads it without a lock, one that holds
// its lock, and the next one that opens it after us and expects its own modes.
#include "comm/RS232.h"
#include "support/PortOwner.h"
#include "support/PtyPair.h"
#include "support/ThreadProbe.h"
#include "support/Wait.h"

#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {
using Bytes = std::vector<BYTE>;

// Another descriptor of the pseudo-terminal's slave, as another program would hold it.
class OtherOpener
{
public:
    explicit OtherOpener(const std::string& path) : m_fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        EXPECT_GE(m_fd, 0) << std::strerror(errno);
    }
    ~OtherOpener()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    OtherOpener(const OtherOpener&) = delete;
    OtherOpener& operator=(const OtherOpener&) = delete;

    int Fd() const { return m_fd; }
    // Whether TIOCEXCL is set on the device (it is one mark for all its descriptors).
    int Exclusive() const
    {
        int on = -1;
        EXPECT_EQ(ioctl(m_fd, TIOCGEXCL, &on), 0) << std::strerror(errno);
        return on;
    }

private:
    int m_fd;
};

HANDLE OpenCom1()
{
    return CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

Bytes WithoutByte(const Bytes& bytes, BYTE drop)
{
    Bytes out;
    for (BYTE b : bytes)
        if (b != drop)
            out.push_back(b);
    return out;
}
} // namespace

// A second reader without a lock (ModemManager probing a new adapter, a cat) takes bytes
// from under the port's reader for a while: readiness with nothing left to read is no
// hang-up. Afterwards every byte is delivered, a message goes out, and nothing spins.
TEST(SerialSharing, ThreadedLocklessCoReaderDoesNotEndThePort)
{
    PtyPair pty;
    PortOwner owner;
    CRS232 port;
    OtherOpener thief(pty.SlavePath());
    const int workers = testsupport::WorkerThreadCount();
    port.SetPortParams(owner.Handle(), 1, 9600, 8, NOPARITY, ONESTOPBIT);
    ASSERT_EQ(port.OpenPort(), 1);
    ASSERT_TRUE(WaitFor([&] { return testsupport::WorkerThreadCount() == workers + 1; }));

    constexpr BYTE kStolen = 0xAA; // the bytes of the stealing phase, either reader may get them
    std::atomic<bool> stop{false}, greedy{true};
    std::atomic<long> stolen{0};
    std::thread reader([&] {
        while (!stop) {
            // Greedy while the bytes come, so that it often wins the race for them; then it
            // waits in poll as a well-behaved program does, and uses no CPU itself.
            pollfd p{thief.Fd(), POLLIN, 0};
            if (!greedy && poll(&p, 1, 5) <= 0)
                continue;
            BYTE buf[64];
            const ssize_t n = read(thief.Fd(), buf, sizeof buf);
            if (n > 0)
                stolen += n;
        }
    });
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        // One byte a write: every byte wakes both readers, and one of them loses the race.
        for (int i = 0; i < 3000; ++i) {
            pty.Send({kStolen});
            std::this_thread::yield();
        }
        sent = true;
    });
    const bool sentAll = WaitFor([&] { return sent.load(); });
    sender.join();
    ASSERT_TRUE(sentAll);

    // The line goes quiet with the second reader still there: no thread runs on.
    ASSERT_TRUE(WaitFor([&] { return stolen + static_cast<long>(owner.Received().size()) == 3000; }));
    greedy = false;
    // How the bytes were shared depends on the scheduler; nothing is asserted of it.
    RecordProperty("bytes_taken_by_the_second_reader", std::to_string(stolen.load()));
    const auto cpuBefore = testsupport::OtherThreadsCpu();
    QTest::qWait(300);
    const double mostMs = testsupport::MostCpuMs(cpuBefore, testsupport::OtherThreadsCpu());
    RecordProperty("most_cpu_ms_of_another_thread_while_quiet", std::to_string(mostMs));
    EXPECT_LT(mostMs, 20.0) << "a thread runs on while the line is quiet";
    stop = true;
    reader.join();

    EXPECT_EQ(testsupport::WorkerThreadCount(), workers + 1) << "the port's reader must still run";
    Bytes traffic;
    for (int round = 0; round < 5; ++round)
        for (BYTE b = 0; b < 100; ++b)
            traffic.push_back(b);
    pty.Send(traffic);
    EXPECT_TRUE(WaitFor([&] { return WithoutByte(owner.Received(), kStolen) == traffic; }))
        << "every byte after the second reader left is delivered";

    const Bytes message = {'L', 'E', 'D', '1', 0x0D};
    port.BeginTx();
    for (BYTE b : message)
        port.PutTxByte(b);
    port.FlushTx();
    EXPECT_EQ(pty.Receive(message.size()), message);
    ASSERT_EQ(owner.tx.size(), 1u);
    EXPECT_EQ(owner.tx[0], message);
    port.ClosePort();
}

// TIOCEXCL stays on the device while any descriptor of it is open, so it is set only once
// the lock is held and cleared again: otherwise a refused open would lock everyone else
// out of another program's device, and a closed port would stay EBUSY for non-root users.
TEST(SerialSharing, ExclusiveMarkOnlyWhileHeld)
{
    PtyPair pty;
    OtherOpener other(pty.SlavePath());
    ASSERT_EQ(other.Exclusive(), 0);

    HANDLE h = OpenCom1();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(other.Exclusive(), 1) << "held";
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(other.Exclusive(), 0) << "closed";

    // Another program holds the device by its lock, as picocom does.
    ASSERT_EQ(flock(other.Fd(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(OpenCom1(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(other.Exclusive(), 0) << "refused, and the other program's device left as it was";
    ASSERT_EQ(flock(other.Fd(), LOCK_UN), 0);

    // A mark set by another holder is not ours to clear. Only root opens past it.
    ASSERT_EQ(ioctl(other.Fd(), TIOCEXCL), 0);
    h = OpenCom1();
    if (geteuid() == 0) {
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(CloseHandle(h));
    } else {
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(other.Exclusive(), 1);
    ioctl(other.Fd(), TIOCNXCL);
}

// The port makes the device raw while it is open; the next program finds the modes that the
// device had before, whether the opening succeeded or its configuration was refused.
TEST(SerialSharing, ThreadedDeviceModesRestoredAfterClose)
{
    PtyPair pty;
    PortOwner owner;
    CRS232 port;
    OtherOpener other(pty.SlavePath());
    struct Case
    {
        int baud;
        int opened;
    };
    for (const Case c : {Case{9600, 1}, Case{12345, 0}}) {
        SCOPED_TRACE(c.baud);
        termios cooked{};
        ASSERT_EQ(tcgetattr(other.Fd(), &cooked), 0);
        cooked.c_iflag |= ICRNL | IXON | INPCK;
        cooked.c_oflag |= OPOST | ONLCR;
        cooked.c_lflag |= ICANON | ECHO | ISIG;
        cooked.c_cc[VMIN] = 1;
        cooked.c_cc[VTIME] = 5;
        cfsetspeed(&cooked, B4800);
        ASSERT_EQ(tcsetattr(other.Fd(), TCSANOW, &cooked), 0);
        termios before{};
        ASSERT_EQ(tcgetattr(other.Fd(), &before), 0);

        port.SetPortParams(owner.Handle(), 1, c.baud, 8, NOPARITY, ONESTOPBIT);
        ASSERT_EQ(port.OpenPort(), c.opened);
        termios during{};
        ASSERT_EQ(tcgetattr(other.Fd(), &during), 0);
        if (c.opened) {
            EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "raw while open";
        }
        port.ClosePort();

        termios after{};
        ASSERT_EQ(tcgetattr(other.Fd(), &after), 0);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(cfgetospeed(&after), B4800);
        EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
    }
}
