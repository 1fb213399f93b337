// The real dialog's tries to reach a network port again (COM1 = tcp://… or rfc2217://…):
// a server that closes every connection soon after taking it is asked ever more seldom,
// and a client that took a ser2net port over (kickolduser) is not thrown out at once.
#include "support/MainDialogFixture.h"
#include "support/Ser2net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace apptest {
namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// LED1 on for DA 255, as a Master station's frame.
const Bytes kLedFrame = {0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03, 0xC0};

long long Ms(Clock::duration d)
{
    return std::chrono::duration_cast<milliseconds>(d).count();
}

// A raw TCP server on 127.0.0.1 that closes every connection 0.2 s after taking it, and
// notes when it took and when it closed each.
class FlappingServer
{
public:
    struct Connection
    {
        Clock::time_point taken;
        Clock::time_point closed;
    };

    FlappingServer()
    {
        EXPECT_EQ(pipe2(m_stop, O_CLOEXEC), 0);
        m_listen = ListenOnLoopback(m_port);
        EXPECT_GE(m_listen, 0);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FlappingServer()
    {
        const char one = 1;
        EXPECT_EQ(write(m_stop[1], &one, 1), 1);
        m_thread.join();
        for (int fd : {m_listen, m_stop[0], m_stop[1]})
            close(fd);
    }
    FlappingServer(const FlappingServer&) = delete;
    FlappingServer& operator=(const FlappingServer&) = delete;

    std::string Url() const { return "tcp://127.0.0.1:" + std::to_string(m_port); }
    std::vector<Connection> Connections() const
    {
        std::lock_guard lock(m_mutex);
        return m_connections;
    }

private:
    void Serve()
    {
        for (;;) {
            pollfd p[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0 || p[1].revents)
                return;
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            const Clock::time_point taken = Clock::now();
            // The connection's life: 0.2 s, unless the server stops first.
            pollfd stop{m_stop[0], POLLIN, 0};
            const bool stopping = poll(&stop, 1, 200) > 0;
            close(fd);
            {
                std::lock_guard lock(m_mutex);
                m_connections.push_back({taken, Clock::now()});
            }
            if (stopping)
                return;
        }
    }

    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<Connection> m_connections;
    std::thread m_thread;
};

class AppNetworkReconnectThreaded : public MainDialogTest
{
protected:
    std::string WaitText(const std::string& url) const { return Cp949(u8"COM1 연결 끊김, 재접속 시도 중: ") + url; }
};

// The operator's connection and four tries after it: every one is closed 0.2 s after its
// opening, so none resets the pauses, which grow from the first loss on (1, 2, 4, 8 s, each
// counted from the loss) instead of starting again at an immediate try.
TEST_F(AppNetworkReconnectThreaded, AServerThatClosesEveryConnectionIsAskedEverMoreSeldom)
{
    FlappingServer server;
    setenv("QUORVANE_COM1", server.Url().c_str(), 1);
    Run([&] {
        PortSetting(); // opened, or lost before this returns: both end in the wait
        ASSERT_TRUE(WaitFor([&] { return server.Connections().size() >= 5; }))
            << server.Connections().size() << " connections";
        const std::vector<FlappingServer::Connection> got = server.Connections();
        const long long pausesMs[] = {1000, 2000, 4000, 8000};
        for (std::size_t k = 1; k < 5; ++k)
            EXPECT_GE(Ms(got[k].taken - got[k - 1].closed), pausesMs[k - 1])
                << "connection " << k << " came " << Ms(got[k].taken - got[k - 1].closed) << " ms after a loss";
        EXPECT_TRUE(driver.boxes.empty());
    });
}

// A second client of a ser2net port with kickolduser takes the device from the dialog. The
// dialog's try to take it back comes no sooner than 1 s after it lost it, so the newcomer
// keeps the port at least that long (it did about 1 ms when the dialog tried at once).
TEST_F(AppNetworkReconnectThreaded, AClientThatTookTheServerOverKeepsItForASecond)
{
    if (!Ser2net::Installed())
        GTEST_SKIP() << "ser2net is not installed (scripts/setup.sh installs it)";
    Ser2net server(pty.SlavePath(), true);
    ASSERT_TRUE(server.Started()) << server.Error();
    setenv("QUORVANE_COM1", server.Rfc2217Url().c_str(), 1);
    Run([&] {
        OpenPort();
        const std::string status = Text(IDC_PORT_INFO);
        // Connected (the port opens in the background): a frame from the far line arrived.
        SetMaster(true);
        FarEndSends(kLedFrame, [&] { return dlg.m_nRxCount == 1; });

        const int newcomer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(server.Rfc2217Port());
        ASSERT_EQ(connect(newcomer, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        const Clock::time_point arrived = Clock::now();
        // The newcomer's connection ends when the dialog takes the device back; what
        // ser2net says to it (its Telnet options) is read and dropped.
        const auto newcomerKicked = [&] {
            char buf[512];
            const ssize_t n = recv(newcomer, buf, sizeof buf, MSG_DONTWAIT);
            return n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
        };
        ASSERT_TRUE(WaitFor(newcomerKicked));
        const Clock::time_point kicked = Clock::now();
        close(newcomer);
        EXPECT_GE(Ms(kicked - arrived), 1000) << "the dialog took the port back at once";
        ASSERT_TRUE(WaitFor([&] { return dlg.m_port.m_hComm != nullptr && Text(IDC_PORT_INFO) == status; }))
            << Text(IDC_PORT_INFO);
        EXPECT_TRUE(driver.boxes.empty());
    });
}

} // namespace
} // namespace apptest
