// The network port against a real serial device server: Debian's ser2net serving a
// pseudo-terminal whose far end the test plays; and against servers that misbehave.
#include "port/NetworkPort.h"
#include "support/PtyPair.h"
#include "support/Ser2net.h"

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <chrono>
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

class PortNetworkSer2net : public ::testing::Test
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

TEST_F(PortNetworkSer2net, Rfc2217SetsTheFarLineAndCarriesEveryByteValue)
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

TEST_F(PortNetworkSer2net, ARequestTheServerNeverAnswersIsNotedOnceAndTheSessionGoesOn)
{
    // ser2net on a pseudo-terminal lets SET-CONTROL go unanswered.
    NetworkPort port(NetworkPort::Timeouts{5000, 300, 5000});
    ASSERT_TRUE(port.Open(server.Rfc2217Url()).Ok());
    EXPECT_TRUE(port.SetModemLines(port::kDtr, true).Ok());
    EXPECT_TRUE(port.SetModemLines(port::kDtr, false).Ok());
    const auto notes = port.TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("did not answer SET-CONTROL DTR on"), std::string::npos) << notes[0];
    EXPECT_TRUE(port.Purge(true, true).Ok()); // answered: no note
    EXPECT_TRUE(port.TakeNotes().empty());
    device.Send({0x42});
    EXPECT_EQ(ReadBytes(port, 1), Bytes{0x42});
}

TEST_F(PortNetworkSer2net, RawTcpCarriesBytesAsTheyAreAndSaysSettingsDoNotTravel)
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

TEST_F(PortNetworkSer2net, AServerThatDiesIsAHangUpThatStays)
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
// sets the line; the reader decodes the server's answers and hands them over.
class PortNetworkSer2netThreaded : public PortNetworkSer2net
{
};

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

TEST(PortNetwork, ServersThatFailGiveAClearFailureWithinTheBound)
{
    const NetworkPort::Timeouts quick{2000, 300, 2000};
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
             " does not speak RFC 2217: no answer to the COM-PORT-OPTION within 300 ms"},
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
} // namespace
