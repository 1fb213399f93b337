// The network port against a real serial device server: Debian's ser2net serving a
// pseudo-terminal whose far end the test plays; and against servers that misbehave.
#include "port/NetworkPort.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Ser2net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
using port::NetworkPort;
using port::PortError;
using port::ReadResult;
using Bytes = std::vector<unsigned char>;

// Reads from the port until n bytes came or the port says nothing more comes.
Bytes ReadBytes(NetworkPort& port, std::size_t n)
{
    Bytes out;
    std::uint8_t buffer[256];
    while (out.size() < n) {
        const ReadResult r = port.Read(std::span(buffer, std::min(sizeof buffer, n - out.size())), 60000);
        if (r.kind != ReadResult::Kind::Bytes)
            break;
        out.insert(out.end(), buffer, buffer + r.count);
    }
    return out;
}

// Every network port runs an I/O thread of its own: all these tests are threaded.
class PortNetworkSer2netThreaded : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Ser2net::Installed())
            GTEST_SKIP() << "ser2net is not installed (scripts/setup.sh installs it)";
        ASSERT_TRUE(server.Started()) << server.Error();
    }

    PtyPair device;
    Ser2net server{device.SlavePath()};
};

TEST_F(PortNetworkSer2netThreaded, Rfc2217SetsTheFarLineAndCarriesEveryByteValue)
{
    NetworkPort port;
    ASSERT_TRUE(port.Open(server.Rfc2217Url()).Ok());
    port::LineSettings line;
    line.baud = 19200;
    line.dataBits = 7;
    line.parity = port::Parity::Even;
    line.stopBits = port::StopBits::Two;
    const port::PortStatus set = port.SetLine(line);
    ASSERT_TRUE(set.Ok()) << set.text;
    EXPECT_EQ(device.LineSpeed(), B19200);

    // 0xFF is Telnet's IAC: doubled on the wire, one byte at each end.
    const Bytes out{0x01, 0xFF, 0xFF, 0x02, 0xC0};
    ASSERT_EQ(port.WriteAll(out).count, out.size());
    EXPECT_EQ(device.Receive(out.size()), out);
    const Bytes in{0xFF, 0x00, 0xFF, 0xFA, 0xF0};
    device.Send(in);
    EXPECT_EQ(ReadBytes(port, in.size()), in);
}

TEST_F(PortNetworkSer2netThreaded, ARequestTheServerNeverAnswersIsNotWaitedForAndKeptForADetailedReport)
{
    // ser2net on a pseudo-terminal lets SET-CONTROL go unanswered: not waited for, and
    // not a note of every run, but there for a report that asks.
    NetworkPort port(NetworkPort::Timeouts{5000, 300, 5000});
    ASSERT_TRUE(port.Open(server.Rfc2217Url()).Ok());
    EXPECT_TRUE(port.SetModemLines(port::kDtr, true).Ok());
    EXPECT_TRUE(port.SetModemLines(port::kDtr, false).Ok());
    EXPECT_TRUE(port.Purge(true, true).Ok()); // answered: never said
    std::vector<std::string> details;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         details.empty() && std::chrono::steady_clock::now() < end;)
        details = port.TakeDetails(), std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0],
              server.Rfc2217Url() + " did not answer SET-CONTROL DTR on within 300 ms; going on without it");
    EXPECT_TRUE(port.TakeNotes().empty());
    device.Send({0x42});
    EXPECT_EQ(ReadBytes(port, 1), Bytes{0x42});
    EXPECT_TRUE(port.TakeDetails().empty()); // once per connection
}

TEST_F(PortNetworkSer2netThreaded, RawTcpCarriesBytesAsTheyAreAndSaysSettingsDoNotTravel)
{
    NetworkPort port;
    ASSERT_TRUE(port.Open(server.RawUrl()).Ok());
    EXPECT_TRUE(port.SetLine(port::LineSettings{}).Ok());
    EXPECT_TRUE(port.SetLine(port::LineSettings{}).Ok());
    const auto notes = port.TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("raw TCP"), std::string::npos);
    const Bytes bytes{0xFF, 0xFB, 0x2C, 0x00};
    ASSERT_EQ(port.WriteAll(bytes).count, bytes.size());
    EXPECT_EQ(device.Receive(bytes.size()), bytes);
    device.Send(bytes);
    EXPECT_EQ(ReadBytes(port, bytes.size()), bytes);
}

TEST_F(PortNetworkSer2netThreaded, AServerThatDiesIsAHangUpThatStays)
{
    NetworkPort port;
    ASSERT_TRUE(port.Open(server.Rfc2217Url()).Ok());
    server.Kill();
    std::uint8_t buffer[16];
    const ReadResult r = port.Read(buffer, 60000);
    EXPECT_EQ(r.kind, ReadResult::Kind::HungUp);
    EXPECT_TRUE(port.HungUp());
    EXPECT_EQ(port.Read(buffer, 60000).kind, ReadResult::Kind::HungUp); // at once, every time
    EXPECT_EQ(port.WriteAll(Bytes{1}).status.error, PortError::HungUp);
    EXPECT_EQ(port.Wait(60000), port::Readiness::HungUp);

    // Back on its feet, the server takes a new connection.
    ASSERT_TRUE(server.Restart()) << server.Error();
    ASSERT_TRUE(port.Open(server.Rfc2217Url()).Ok());
    EXPECT_FALSE(port.HungUp());
}

// The dialog's pattern: its reader thread waits in Read while the user-interface thread
// sets the line; the I/O thread hands the answers to the setter and the data to the reader.
TEST_F(PortNetworkSer2netThreaded, ASettingIsAnsweredWhileAReaderWaits)
{
    NetworkPort port;
    ASSERT_TRUE(port.Open(server.Rfc2217Url()).Ok());
    Bytes received;
    std::thread reader([&] { received = ReadBytes(port, 3); });
    for (std::uint32_t baud : {19200u, 38400u, 9600u}) {
        port::LineSettings line;
        line.baud = baud;
        const port::PortStatus status = port.SetLine(line);
        EXPECT_TRUE(status.Ok()) << baud << ": " << status.text;
    }
    EXPECT_TRUE(port.TakeNotes().empty()); // every answer reached the setter
    EXPECT_EQ(device.LineSpeed(), B9600);
    device.Send({7, 0xFF, 9});
    reader.join();
    EXPECT_EQ(received, (Bytes{7, 0xFF, 9}));
}

TEST(PortNetworkThreaded, ServersThatFailGiveAClearFailureWithinTheBound)
{
    const NetworkPort::Timeouts quick{2000, 300, 2000, 300};
    SilentServer silent;
    const std::uint16_t nobody = FreeLocalPort();
    const struct
    {
        std::string url;
        PortError error;
        std::string text;
    } cases[] = {
        {"rfc2217://127.0.0.1:" + std::to_string(silent.Port()), PortError::TimedOut,
         "rfc2217://127.0.0.1:" + std::to_string(silent.Port()) +
             ": connected, but the server said nothing for 300 ms"},
        {"rfc2217://127.0.0.1", PortError::BadSetting,
         "rfc2217://127.0.0.1: a port number 1-65535 is missing after the host"},
        {"tcp://127.0.0.1:" + std::to_string(nobody), PortError::NotFound,
         "connect 127.0.0.1:" + std::to_string(nobody) + ": Connection refused"},
    };
    for (const auto& c : cases) {
        NetworkPort port(quick);
        const port::PortStatus status = port.Open(c.url);
        EXPECT_EQ(status.error, c.error) << c.url;
        EXPECT_EQ(status.text, c.text);
        EXPECT_FALSE(port.IsOpen());
    }
    // A name that does not resolve: refused at once, or given up on at the bound.
    NetworkPort port(quick);
    const port::PortStatus status = port.Open("tcp://no-such-host.invalid:4000");
    EXPECT_TRUE(status.error == PortError::NotFound || status.error == PortError::TimedOut);
    EXPECT_EQ(status.text.rfind("cannot resolve no-such-host.invalid: ", 0), 0u) << status.text;
    // Raw TCP asks nothing of the server: a silent one is a port like any other.
    EXPECT_TRUE(port.Open("tcp://127.0.0.1:" + std::to_string(silent.Port())).Ok());
    std::uint8_t buffer[4];
    EXPECT_EQ(port.Read(buffer, 50).kind, ReadResult::Kind::Nothing);
}

// ---- Servers that misbehave, each a script run on a thread of the test ----

constexpr std::uint8_t kIac = 0xFF, kWill = 0xFB, kWont = 0xFC, kDo = 0xFD, kDont = 0xFE, kNop = 0xF1;

// A server on 127.0.0.1 that takes one connection and runs the test's script on it. The
// script gets the socket and a flag that says the test is over (it must then return).
class ScriptedServer
{
public:
    using Script = std::function<void(int fd, const std::atomic<bool>& over)>;

    // acceptAfter: how long the connection waits in the backlog before it is taken.
    explicit ScriptedServer(Script script, std::chrono::milliseconds acceptAfter = {})
        : m_listen(ListenOnLoopback(m_port))
    {
        m_thread = std::thread([this, acceptAfter, script = std::move(script)] {
            std::this_thread::sleep_for(acceptAfter);
            pollfd p{m_listen, POLLIN, 0};
            while (!m_over && poll(&p, 1, 20) == 0) {
            }
            if (m_over)
                return;
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            script(fd, m_over);
            close(fd);
        });
    }
    ~ScriptedServer()
    {
        m_over = true;
        m_thread.join();
        close(m_listen);
    }
    std::string Url(const char* scheme = "rfc2217") const
    {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port);
    }

private:
    std::uint16_t m_port = 0; // before m_listen, whose making sets it
    int m_listen;
    std::atomic<bool> m_over{false};
    std::thread m_thread;
};

void SendAll(int fd, const Bytes& bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        at += static_cast<std::size_t>(n);
    }
}

// Reads what the client sends until `marker` came or the test is over.
Bytes ReadUntil(int fd, std::uint8_t marker, const std::atomic<bool>& over)
{
    Bytes in;
    std::uint8_t buffer[512];
    pollfd p{fd, POLLIN, 0};
    while (!over && std::find(in.begin(), in.end(), marker) == in.end()) {
        if (poll(&p, 1, 20) <= 0)
            continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        in.insert(in.end(), buffer, buffer + n);
    }
    return in;
}

// Reads and drops what the client sends until the test is over or the client closed.
void Idle(int fd, const std::atomic<bool>& over)
{
    std::uint8_t buffer[4096];
    pollfd p{fd, POLLIN, 0};
    while (!over)
        if (poll(&p, 1, 20) > 0 && recv(fd, buffer, sizeof buffer, 0) <= 0)
            return;
}

bool Contains(const Bytes& haystack, const Bytes& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

const Bytes kAgree{kIac, kDo, 44};

// The server refuses binary both ways: refusals of our own offers, which are taken and not
// answered (two ends that answer each other's answers never stop); the session goes on.
TEST(PortNetworkHostileThreaded, ARefusalOfOurOfferIsTakenNotAnswered)
{
    Bytes received;
    {
        ScriptedServer server([&](int fd, const std::atomic<bool>& over) {
            SendAll(fd, {kIac, kDont, 0, kIac, kWont, 0, kIac, kDo, 44});
            received = ReadUntil(fd, 'M', over);
        });
        NetworkPort port;
        const port::PortStatus status = port.Open(server.Url());
        ASSERT_TRUE(status.Ok()) << status.text;
        ASSERT_EQ(port.WriteAll(Bytes{'M'}).count, 1u);
    }                                                   // the script has read up to the marker
    EXPECT_TRUE(Contains(received, {kIac, kWill, 44})); // our offer went
    EXPECT_FALSE(Contains(received, {kIac, kWont, 0})) << "a refusal answered";
    EXPECT_FALSE(Contains(received, {kIac, kDont, 0})) << "a refusal answered";
}

// Control bytes without end (NOP before every byte, negotiation storms) make no data: every
// wait still ends by its own deadline, and a setting the server leaves unanswered too.
TEST(PortNetworkHostileThreaded, AStormOfControlBytesNeverExtendsAWait)
{
    const std::vector<Bytes> storms = {
        {kIac, kNop},
        {kIac, kDo, 0, kIac, kDont, 0, kIac, kWill, 3, kIac, kWont, 3},
        {kIac, 0xFA, 44, 107, 0x30}, // an SB that never ends: everything after it is swallowed
    };
    for (const Bytes& storm : storms) {
        ScriptedServer server([&](int fd, const std::atomic<bool>& over) {
            SendAll(fd, kAgree);
            Bytes flood;
            for (int i = 0; i < 512; ++i)
                flood.insert(flood.end(), storm.begin(), storm.end());
            std::uint8_t sink[4096];
            while (!over) {
                SendAll(fd, flood);
                while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
                }
            }
        });
        NetworkPort port(NetworkPort::Timeouts{5000, 100, 1000, 3000});
        ASSERT_TRUE(port.Open(server.Url()).Ok());
        std::uint8_t buffer[16];
        EXPECT_EQ(port.Read(buffer, 100).kind, ReadResult::Kind::Nothing);
        EXPECT_EQ(port.Wait(100), port::Readiness::TimedOut);
        EXPECT_TRUE(port.SetLine(port::LineSettings{}).Ok());
        const auto notes = port.TakeNotes();
        EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
            return n.find("did not answer SET-BAUDRATE 9600 within 100 ms") != std::string::npos;
        })) << notes.size();
    }
}

// A server that never reads (its receive window shut) while it asks for answers: the
// answers pile up in the port's bounded queue, and no read, setting or write is held by
// them; a write that the network does not take fails at its time-out.
TEST(PortNetworkHostileThreaded, AServerThatNeverReadsHoldsNoReadSettingOrWrite)
{
    ScriptedServer server([](int fd, const std::atomic<bool>& over) {
        SendAll(fd, kAgree);
        Bytes storm;
        for (int i = 0; i < 4096; ++i)
            storm.insert(storm.end(), {kIac, kDo, 0, kIac, kDont, 0});
        for (std::size_t at = 0; !over;) { // sent whole, in order: a cut would make data of it
            const ssize_t n = send(fd, storm.data() + at, storm.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0)
                poll(nullptr, 0, 5);
            else
                at = (at + static_cast<std::size_t>(n)) % storm.size();
        }
    });
    NetworkPort port(NetworkPort::Timeouts{5000, 100, 1000, 3000});
    ASSERT_TRUE(port.Open(server.Url()).Ok());
    const Bytes big(8 << 20, 0x55);
    const port::WriteResult written = port.WriteAll(big, 300);
    EXPECT_EQ(written.status.error, PortError::TimedOut);
    EXPECT_LT(written.count, big.size());
    std::uint8_t buffer[16];
    EXPECT_EQ(port.Read(buffer, 50).kind, ReadResult::Kind::Nothing);
    EXPECT_TRUE(port.SetModemLines(port::kDtr, true).Ok());
    EXPECT_TRUE(port.SetLine(port::LineSettings{}).Ok()); // unanswered: noted, not a failure
}

// A write of IAC bytes that the network takes only in part: what count says went out
// reaches the server, each 0xFF as a whole pair, and nothing of the rest.
TEST(PortNetworkHostileThreaded, AWriteThatTimesOutSaysWhatWentAndNeverCutsAnIacPair)
{
    std::atomic<bool> readNow{false};
    Bytes received;
    port::WriteResult written;
    {
        ScriptedServer server([&](int fd, const std::atomic<bool>& over) {
            SendAll(fd, kAgree);
            while (!readNow && !over)
                poll(nullptr, 0, 5);
            std::uint8_t buffer[65536];
            for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
                received.insert(received.end(), buffer, buffer + n);
        });
        NetworkPort port;
        ASSERT_TRUE(port.Open(server.Url()).Ok());
        const Bytes iacs(32 << 20, 0xFF);
        written = port.WriteAll(iacs, 200);
        EXPECT_EQ(written.status.error, PortError::TimedOut);
        ASSERT_LT(written.count, iacs.size());
        readNow = true;
        EXPECT_TRUE(port.Drain().Ok());
    } // the port closed, then the script read up to the close
    const Bytes offer{kIac, kWill, 0, kIac, kDo, 0, kIac, kWill, 3, kIac, kDo, 3, kIac, kWill, 44};
    ASSERT_GE(received.size(), offer.size());
    EXPECT_EQ(Bytes(received.begin(), received.begin() + offer.size()), offer);
    received.erase(received.begin(), received.begin() + offer.size());
    EXPECT_EQ(received.size(), 2 * written.count);
    EXPECT_TRUE(std::all_of(received.begin(), received.end(), [](std::uint8_t b) { return b == 0xFF; }));
}

// A server that agrees and then pours data while the opening's settings wait for answers
// that never come: the port holds 64 kB, drops the rest, counts it and says it once.
TEST(PortNetworkHostileThreaded, DataNobodyReadsIsHeldToTheBoundAndTheLossSaidOnce)
{
    constexpr std::size_t kPoured = 1 << 20;
    ScriptedServer server([&](int fd, const std::atomic<bool>& over) {
        SendAll(fd, kAgree);
        SendAll(fd, Bytes(kPoured, 'x'));
        Idle(fd, over);
    });
    NetworkPort port(NetworkPort::Timeouts{5000, 100, 1000, 3000});
    ASSERT_TRUE(port.Open(server.Url()).Ok());
    EXPECT_TRUE(port.SetLine(port::LineSettings{}).Ok());
    std::size_t queued = 0;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         port.InputQueued(queued).Ok() && queued + port.Dropped() < kPoured && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(queued, 64u * 1024);
    EXPECT_EQ(port.Dropped(), kPoured - 64 * 1024);
    const auto notes = port.TakeNotes();
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [](const std::string& n) { return n.find("received bytes dropped") != std::string::npos; }),
              1);
    std::uint8_t buffer[256];
    ASSERT_EQ(port.Read(buffer, 0).kind, ReadResult::Kind::Bytes);
    EXPECT_EQ(buffer[0], 'x');
}

// ser2net's answer to a second client: its words, then the close. They are the reason of
// the failed opening, and of the hang-up of a background one.
TEST(PortNetworkHostileThreaded, TheServersLastWordsAreTheReason)
{
    for (const char* scheme : {"rfc2217", "tcp"}) {
        ScriptedServer server([](int fd, const std::atomic<bool>& over) {
            SendAll(fd, {kIac, kWill, 3});
            const std::string words = "Port already in use\r\n";
            SendAll(fd, Bytes(words.begin(), words.end()));
            shutdown(fd, SHUT_WR);
            Idle(fd, over); // what the client sent is read: the close resets nothing
        });
        NetworkPort port;
        if (std::string(scheme) == "rfc2217") {
            const port::PortStatus status = port.Open(server.Url(scheme));
            EXPECT_EQ(status.error, PortError::HungUp);
            EXPECT_EQ(status.text,
                      server.Url(scheme) + " closed the connection (the server said \"Port already in use\")");
            continue;
        }
        ASSERT_TRUE(port.Open(server.Url(scheme)).Ok());
        std::uint8_t buffer[64];
        ReadResult r;
        while ((r = port.Read(buffer, 60000)).kind == ReadResult::Kind::Bytes) {
        }
        EXPECT_EQ(r.kind, ReadResult::Kind::HungUp);
        EXPECT_NE(r.status.text.find("(the server said \"Port already in use\")"), std::string::npos) << r.status.text;
    }
}

// A server that accepts a second after the connection (pyserial's example server, busy
// with its last client): its agreement is waited for.
TEST(PortNetworkHostileThreaded, AServerThatAcceptsLateIsWaitedFor)
{
    ScriptedServer server(
        [](int fd, const std::atomic<bool>& over) {
            SendAll(fd, kAgree);
            Idle(fd, over);
        },
        std::chrono::milliseconds(1000));
    NetworkPort port;
    EXPECT_TRUE(port.Open(server.Url()).Ok());
}

// The dialog's opening: StartOpen returns at once; the settings asked for meanwhile reach
// the far line before the bytes written after them.
TEST_F(PortNetworkSer2netThreaded, ABackgroundOpeningKeepsTheSettingsAndSendsThemFirst)
{
    NetworkPort port;
    ASSERT_TRUE(port.StartOpen(server.Rfc2217Url()).Ok());
    EXPECT_TRUE(port.IsOpen());
    port::LineSettings line;
    line.baud = 19200;
    EXPECT_TRUE(port.SetLine(line).Ok());
    EXPECT_TRUE(port.SetModemLines(port::kDtr | port::kRts, false).Ok());
    const Bytes out{0x01, 0xFF, 0x02};
    ASSERT_EQ(port.WriteAll(out, 60000).count, out.size());
    EXPECT_EQ(device.Receive(out.size()), out);
    EXPECT_EQ(device.LineSpeed(), B19200);
    EXPECT_TRUE(port.Connected());
}

TEST(PortNetworkThreaded, ABackgroundOpeningThatFailsIsTheHangUpWithItsReason)
{
    const std::uint16_t nobody = FreeLocalPort();
    NetworkPort port;
    ASSERT_TRUE(port.StartOpen("rfc2217://127.0.0.1:" + std::to_string(nobody)).Ok());
    EXPECT_EQ(port.Wait(60000), port::Readiness::HungUp);
    pollfd p{port.Fd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 1); // a caller's own poll loop sees it too
    std::uint8_t buffer[4];
    const ReadResult r = port.Read(buffer, 0);
    EXPECT_EQ(r.kind, ReadResult::Kind::HungUp);
    EXPECT_EQ(r.status.text, "connect 127.0.0.1:" + std::to_string(nobody) + ": Connection refused");
    EXPECT_EQ(port.WriteAll(Bytes{1}).status.error, PortError::HungUp);
    EXPECT_FALSE(port.Connected());
    // A malformed URL fails at once.
    EXPECT_EQ(port.StartOpen("rfc2217://127.0.0.1").error, PortError::BadSetting);
    EXPECT_FALSE(port.IsOpen());
}
} // namespace
