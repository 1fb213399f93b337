// The real dialog's tries to reach a network port again (COM1 = tcp://… or rfc2217://…):
// a server that closes every connection soon after taking it is asked ever more seldom,
// a client that took a ser2net port over (kickolduser) is not thrown out at once, and a
// try shows nothing of the port until its connection is made.
#include "tests/support/MainDialogFixture.h"
#include "tests/support/Ser2net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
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

// A socket listening on 127.0.0.1 and a server thread, which a pipe stops: the end of
// every server of these tests.
class LoopbackServer
{
public:
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string Url() const { return m_scheme + "://127.0.0.1:" + std::to_string(m_port); }
    std::uint16_t Port() const { return m_port; }

protected:
    explicit LoopbackServer(const char* scheme) : m_scheme(scheme)
    {
        EXPECT_EQ(pipe2(m_stop, O_CLOEXEC), 0);
        m_listen = ListenOnLoopback(m_port);
        EXPECT_GE(m_listen, 0);
    }
    ~LoopbackServer()
    {
        for (int fd : {m_listen, m_stop[0], m_stop[1]})
            close(fd);
    }
    void Begin(std::function<void()> serve) { m_thread = std::thread(std::move(serve)); }
    // Called by the derived server's destructor, before its members go: the thread uses them.
    void End()
    {
        const char one = 1;
        EXPECT_EQ(write(m_stop[1], &one, 1), 1);
        m_thread.join();
    }

    std::string m_scheme;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

// A raw TCP server on 127.0.0.1 that closes every connection 0.2 s after taking it, and
// notes when it took and when it closed each.
class FlappingServer : public LoopbackServer
{
public:
    struct Connection
    {
        Clock::time_point taken;
        Clock::time_point closed;
    };

    FlappingServer() : LoopbackServer("tcp")
    {
        Begin([this] { Serve(); });
    }
    ~FlappingServer() { End(); }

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
            // Noted before the close: the client cannot see the loss sooner, however late
            // this thread runs on again.
            const Clock::time_point closing = Clock::now();
            close(fd);
            {
                std::lock_guard lock(m_mutex);
                m_connections.push_back({taken, closing});
            }
            if (stopping)
                return;
        }
    }

    mutable std::mutex m_mutex;
    std::vector<Connection> m_connections;
};

// An RFC 2217 server on 127.0.0.1 that holds every connection until the test decides: one
// turned away is shut down without a word (the client's opening fails, as against a
// server whose device is busy or that closes at once); one taken is told DO
// COM-PORT-OPTION and kept. It counts the connections and keeps what each one carried.
class GatedServer : public LoopbackServer
{
public:
    GatedServer() : LoopbackServer("rfc2217")
    {
        Begin([this] { Serve(); });
    }
    ~GatedServer()
    {
        End();
        for (const Connection& c : m_connections)
            close(c.fd);
    }

    std::size_t Count() const
    {
        std::lock_guard lock(m_mutex);
        return m_connections.size();
    }
    // Connection k's client has sent its offer (the opening is under way).
    bool Heard(std::size_t k) const
    {
        std::lock_guard lock(m_mutex);
        return k < m_connections.size() && !m_connections[k].data.empty();
    }
    Clock::time_point AcceptedAt(std::size_t k) const
    {
        std::lock_guard lock(m_mutex);
        return m_connections.at(k).accepted;
    }
    // The socket stays open (the thread may be polling it) until the server ends.
    void TurnAway(std::size_t k) { shutdown(Fd(k), SHUT_RDWR); }
    void Take(std::size_t k)
    {
        const unsigned char doComPort[] = {0xFF, 0xFD, 0x2C};
        EXPECT_EQ(send(Fd(k), doComPort, sizeof doComPort, MSG_NOSIGNAL), 3);
    }
    // The first connection whose bytes hold `wire`, or -1.
    int CarrierOf(const Bytes& wire) const
    {
        std::lock_guard lock(m_mutex);
        for (std::size_t k = 0; k < m_connections.size(); ++k) {
            const Bytes& d = m_connections[k].data;
            if (std::search(d.begin(), d.end(), wire.begin(), wire.end()) != d.end())
                return static_cast<int>(k);
        }
        return -1;
    }

private:
    struct Connection
    {
        int fd = -1;
        Clock::time_point accepted;
        Bytes data;
        bool ended = false;
    };

    int Fd(std::size_t k) const
    {
        std::lock_guard lock(m_mutex);
        return m_connections.at(k).fd;
    }

    void Serve()
    {
        for (;;) {
            std::vector<pollfd> p = {{m_stop[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
            std::vector<std::size_t> which;
            {
                std::lock_guard lock(m_mutex);
                for (std::size_t k = 0; k < m_connections.size(); ++k)
                    if (!m_connections[k].ended) {
                        p.push_back({m_connections[k].fd, POLLIN, 0});
                        which.push_back(k);
                    }
            }
            if (poll(p.data(), p.size(), -1) < 0 && errno != EINTR)
                return;
            if (p[0].revents)
                return;
            if (p[1].revents) {
                const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                std::lock_guard lock(m_mutex);
                if (fd >= 0)
                    m_connections.push_back({fd, Clock::now(), {}, false});
            }
            for (std::size_t i = 0; i < which.size(); ++i) {
                if (!p[i + 2].revents)
                    continue;
                unsigned char buf[4096];
                const ssize_t n = recv(p[i + 2].fd, buf, sizeof buf, MSG_DONTWAIT);
                std::lock_guard lock(m_mutex);
                Connection& c = m_connections[which[i]];
                if (n > 0)
                    c.data.insert(c.data.end(), buf, buf + n);
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    c.ended = true;
            }
        }
    }

    mutable std::mutex m_mutex;
    std::vector<Connection> m_connections;
};

class AppNetworkReconnectThreaded : public MainDialogTest
{
protected:
    // The dialog shows the port as lost: the wait text (with the URL, or its end where the
    // label is too narrow for all of it), no port, the traffic buttons off.
    ::testing::AssertionResult Waiting(std::uint16_t serverPort) const
    {
        const std::string text = Text(IDC_PORT_INFO);
        if (!text.starts_with(Cp949(u8"COM1 연결 끊김, 재접속 시도 중: ")) ||
            !text.ends_with(":" + std::to_string(serverPort)))
            return ::testing::AssertionFailure() << "the port line reads " << text;
        if (dlg.m_port.m_hComm != nullptr)
            return ::testing::AssertionFailure() << "the port is open";
        if (Enabled(IDC_LED1_ON) || Enabled(IDC_READ))
            return ::testing::AssertionFailure() << "the traffic buttons are on";
        return ::testing::AssertionSuccess();
    }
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
        OpenPort(PortChoice{0, 4, 0, 0, 0}); // 19200 8-N-1
        const std::string status = Text(IDC_PORT_INFO);
        // The port opens in the background: once the speed reached the far line, ser2net
        // holds the device (bytes the far end sent before it opened the device may be
        // flushed), and a frame from the far line arrives.
        ASSERT_TRUE(WaitFor([&] { return pty.LineSpeed() == B19200; })) << pty.LineSpeed();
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

// Each try connects first and shows the port only once the server took it: while a try's
// connection is being made, and after the server turned it away, the dialog still waits
// (the wait text, no port, no traffic buttons); a write click meanwhile cannot wait for a
// connection. The try the server takes is the connection the port goes on with: one
// connection per try, the pauses between them as after any failed try.
TEST_F(AppNetworkReconnectThreaded, ATryShowsThePortOnlyOnceTheServerTookItsConnection)
{
    GatedServer server;
    setenv("QUORVANE_COM1", server.Url().c_str(), 1);
    Run([&] {
        PortSetting(); // the operator's own opening: shown at once, connecting in the background
        const std::string status = "Port:COM1  Baud Rate:9600bps  N:8:1";
        EXPECT_EQ(Text(IDC_PORT_INFO), status);
        ASSERT_TRUE(WaitFor([&] { return server.Heard(0); }));
        // Each pause starts after the dialog saw the turn-away, so no sooner than this.
        std::vector<Clock::time_point> turnedAway = {Clock::now()};
        server.TurnAway(0);
        ASSERT_TRUE(WaitFor([&] { return Waiting(server.Port()); })) << Waiting(server.Port()).message();

        constexpr std::size_t kTurnedAway = 3; // the operator's opening and two tries
        for (std::size_t k = 1;; ++k) {
            ASSERT_TRUE(WaitFor([&] { return server.Heard(k); })) << "try " << k << " did not come";
            // The try's connection is accepted and its offer heard, not yet answered.
            EXPECT_TRUE(Waiting(server.Port())) << "try " << k;
            if (k == kTurnedAway)
                break;
            turnedAway.push_back(Clock::now());
            server.TurnAway(k);
        }
        server.Take(kTurnedAway);
        ASSERT_TRUE(WaitFor([&] { return dlg.m_port.m_hComm != nullptr; }));
        EXPECT_EQ(Text(IDC_PORT_INFO), status);
        EXPECT_TRUE(Enabled(IDC_LED1_ON));
        EXPECT_TRUE(Enabled(IDC_READ));

        SetMaster(true);
        Click(IDC_LED1_ON);
        const Bytes wire = {0xC0, 0x00, 0xFF, 0xFF, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03, 0xC0}; // IAC doubled
        ASSERT_TRUE(WaitFor([&] { return server.CarrierOf(wire) >= 0; }));
        EXPECT_EQ(server.CarrierOf(wire), static_cast<int>(kTurnedAway)) << "the port made a connection of its own";
        EXPECT_EQ(server.Count(), kTurnedAway + 1);
        // The pauses grow from the loss on as after any failed try: 1, 2, then 4 s.
        const long long pausesMs[] = {1000, 2000, 4000};
        for (std::size_t k = 1; k <= kTurnedAway; ++k)
            EXPECT_GE(Ms(server.AcceptedAt(k) - turnedAway[k - 1]), pausesMs[k - 1]) << "try " << k;
        EXPECT_TRUE(driver.boxes.empty());
    });
}

} // namespace
} // namespace apptest
