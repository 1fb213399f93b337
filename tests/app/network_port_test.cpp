// The real dialog on COM1 = rfc2217://… : Debian's ser2net serves the pseudo-terminal whose
// far end the test plays. The Port Setting choices reach the far line through the server,
// packets go both ways, and a server that dies and comes back is waited for by retrying.
#include "tests/support/MainDialogFixture.h"
#include "tests/support/Ser2net.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace apptest {
namespace {

const Bytes kLedFrame = {0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03, 0xC0};

class AppNetworkPortThreaded : public MainDialogTest
{
protected:
    void SetUp() override
    {
        if (!Ser2net::Installed())
            GTEST_SKIP() << "ser2net is not installed (scripts/setup.sh installs it)";
        server = std::make_unique<Ser2net>(pty.SlavePath());
        ASSERT_TRUE(server->Started()) << server->Error();
        setenv("QUORVANE_COM1", server->Rfc2217Url().c_str(), 1);
    }

    std::string WaitPrefix() const { return Cp949(u8"COM1 연결 끊김, 재접속 시도 중: "); }

    std::unique_ptr<Ser2net> server;
};

TEST_F(AppNetworkPortThreaded, PortSettingReachesTheFarLineAndALostServerIsTriedAgain)
{
    Run([&] {
        OpenPort(PortChoice{0, 4, 0, 0, 0}); // 19200 8-N-1
        const std::string status = Text(IDC_PORT_INFO);
        EXPECT_EQ(status, "Port:COM1  Baud Rate:19200bps  N:8:1");
        // The port opens in the background: the settings reach the far line once connected.
        EXPECT_TRUE(WaitFor([&] { return pty.LineSpeed() == B19200; })) << pty.LineSpeed();

        SetMaster(true);
        FarEndSends(kLedFrame, [&] { return dlg.m_nRxCount == 1; });
        Click(IDC_LED1_ON);
        EXPECT_EQ(Wire(kLedFrame.size()), kLedFrame); // 0xFF (DA 255) once on the line

        server->Kill();
        ASSERT_TRUE(WaitFor([&] { return Text(IDC_PORT_INFO).starts_with(WaitPrefix()); })) << Text(IDC_PORT_INFO);
        // The URL, or its end where the label is too narrow for all of it.
        EXPECT_TRUE(Text(IDC_PORT_INFO).ends_with(":" + std::to_string(server->Rfc2217Port()))) << Text(IDC_PORT_INFO);
        EXPECT_EQ(dlg.m_port.m_hComm, nullptr);
        EXPECT_FALSE(Enabled(IDC_LED1_ON));

        ASSERT_TRUE(server->Restart()) << server->Error();
        ASSERT_TRUE(WaitFor([&] { return dlg.m_port.m_hComm != nullptr; }));
        EXPECT_EQ(Text(IDC_PORT_INFO), status);
        EXPECT_TRUE(WaitFor([&] { return pty.LineSpeed() == B19200; })); // set again on the new connection
        FarEndSends(kLedFrame, [&] { return dlg.m_nRxCount == 2; });
        EXPECT_TRUE(driver.boxes.empty());
    });
}

} // namespace
} // namespace apptest
