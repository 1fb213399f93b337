// The serial port among other programs: one that reads the device without a lock beside the
// port's reader. (The lock, the exclusive mark and the modes the next program finds are the
// plain port's, tests/port/serial_sharing_test.cpp and serial_test.cpp.)
#include "comm/RS232.h"
#include "tests/support/PortOwner.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ThreadProbe.h"
#include "tests/support/Wait.h"

#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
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

private:
    int m_fd;
};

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
