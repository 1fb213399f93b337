// A device that goes away and comes back, through the real dialog, with COM1 set to a
// symbolic link to a pseudo-terminal. Closing the master is the unplug; a new
// pseudo-terminal put behind the same link is the adapter plugged in again (the link is
// replaced in one step, as udev replaces a /dev/serial/by-id link).
#include "support/MainDialogFixture.h"
#include "support/ThreadProbe.h"

#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace apptest {
namespace {
using testsupport::MostCpuMs;
using testsupport::OtherThreadsCpu;
using testsupport::WorkerThreadCount;

constexpr int kSettingButtons[] = {IDC_READ, IDC_WRITE, IDC_DEFAULTS};
constexpr int kDataButtons[] = {IDC_SEND,     IDC_LED1_ON, IDC_LED1_OFF, IDC_LED2_ON,
                                IDC_LED2_OFF, IDC_LED3_ON, IDC_LED3_OFF, IDC_TX_TEST};

// LED1 on for DA 255: a Master station's frame, and the bare packet inside it.
const Bytes kLedFrame = {0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03, 0xC0};
const Bytes kLedPacket = {0x02, 0x15, 0x02, 0x01, 0x01, 0x03};

double ThisThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs the event loop for a while with nothing to do but what the dialog does by itself.
void Idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class AppReconnectThreaded : public MainDialogTest
{
protected:
    AppReconnectThreaded()
    {
        char dir[] = "/tmp/quorvane-reconnect-XXXXXX";
        EXPECT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        m_link = m_dir + "/com1";
        PointLinkAt(pty);
    }
    ~AppReconnectThreaded() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // The link (COM1) names the device now; replaced in one rename.
    void PointLinkAt(const PtyPair& device, const std::string& name = "com1")
    {
        const std::string staged = m_dir + "/staged";
        ASSERT_EQ(symlink(device.SlavePath().c_str(), staged.c_str()), 0);
        ASSERT_EQ(rename(staged.c_str(), (m_dir + "/" + name).c_str()), 0);
        // A new PtyPair pointed COM1 at its own path.
        setenv("QUORVANE_COM1", m_link.c_str(), 1);
    }

    PtyPair& NewDevice() { return *m_devices.emplace_back(std::make_unique<PtyPair>()); }

    bool Waiting() const { return Text(IDC_PORT_INFO) == Cp949(u8"COM1 연결 끊김, 재연결 대기 중: ") + m_link; }

    // Unplugs, and returns once the dialog shows that it waits.
    void Unplug()
    {
        pty.CloseMaster();
        ASSERT_TRUE(WaitFor([&] { return Waiting(); })) << Text(IDC_PORT_INFO);
    }

    // The face of a closed port: no transmit test, base title, no mode, every button off.
    void ExpectClosedPort()
    {
        EXPECT_EQ(dlg.m_port.m_hComm, nullptr);
        EXPECT_FALSE(dlg.m_bTxTest);
        EXPECT_EQ(Title(), BaseTitle());
        EXPECT_EQ(dlg.m_nMode, MODE_NONE);
        for (int id : kSettingButtons)
            EXPECT_FALSE(Enabled(id)) << id;
        for (int id : kDataButtons)
            EXPECT_FALSE(Enabled(id)) << id;
        EXPECT_FALSE(Enabled(IDC_DA));
    }

    std::string m_dir;
    std::string m_link;
    std::vector<std::unique_ptr<PtyPair>> m_devices;
};

TEST_F(AppReconnectThreaded, UnpluggedDeviceIsWaitedForAndComesBackInItsMode)
{
    Run([&] {
        const int workers = WorkerThreadCount();
        OpenPort(PortChoice{0, 5, 1, 2, 1}); // 38400 bit/s, 7 data bits, even parity, 2 stop bits
        SetMaster(true);
        const std::string status = Text(IDC_PORT_INFO);
        ASSERT_EQ(status, "Port:COM1  Baud Rate:38400bps  E:7:2");
        FarEndSends(kLedFrame, [&] { return dlg.m_nRxCount == 1; });
        Click(IDC_TX_TEST);
        ASSERT_TRUE(WaitFor([&] { return dlg.m_nTxCount > 0; }));

        const auto unplugged = std::chrono::steady_clock::now();
        Unplug();
        RecordProperty("ms_from_unplug_to_notice", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                      std::chrono::steady_clock::now() - unplugged)
                                                                      .count()));
        ExpectClosedPort();
        EXPECT_EQ(Text(IDC_TX_TEST), "Tx Test(Run)");
        EXPECT_TRUE(driver.boxes.empty());
        ASSERT_TRUE(WaitFor([&] { return WorkerThreadCount() == workers; }));

        // Waiting costs nothing: no thread, the user-interface thread included, runs.
        const auto others = OtherThreadsCpu();
        const double self = ThisThreadCpuMs();
        Idle(500);
        const double mostMs = std::max(MostCpuMs(others, OtherThreadsCpu()), ThisThreadCpuMs() - self);
        RecordProperty("most_cpu_ms_of_a_thread_while_waiting", std::to_string(mostMs));
        EXPECT_LT(mostMs, 20.0) << "a thread runs while the dialog waits";
        EXPECT_TRUE(Waiting());

        PtyPair& device = NewDevice();
        PointLinkAt(device);
        ASSERT_TRUE(WaitFor([&] { return dlg.m_port.m_hComm != nullptr; }));
        EXPECT_EQ(Text(IDC_PORT_INFO), status);
        const auto& port = dlg.m_port;
        EXPECT_EQ((std::array{port.m_nPort, port.m_nBaud, port.m_nDataBits, port.m_nParity, port.m_nStopBits}),
                  (std::array{1, 38400, 7, 2, 2}));
        EXPECT_EQ(dlg.m_nMode, MODE_MASTER);
        EXPECT_EQ(Title(), Cp949(u8"송수신(Master) 모드:") + BaseTitle());
        for (int id : kSettingButtons)
            EXPECT_FALSE(Enabled(id)) << id; // not 9600 8-N-1
        for (int id : kDataButtons)
            EXPECT_TRUE(Enabled(id)) << id;
        EXPECT_FALSE(dlg.IsWaitingForPort());
        EXPECT_TRUE(WaitFor([&] { return WorkerThreadCount() == workers + 1; }));

        // The new device's packet counts; a button's packet goes out on it.
        device.Send(kLedFrame);
        EXPECT_TRUE(WaitFor([&] { return dlg.m_nRxCount == 2; }));
        Click(IDC_LED1_ON);
        EXPECT_EQ(device.Receive(kLedFrame.size()), kLedFrame);
        EXPECT_TRUE(driver.boxes.empty());
    });
}

// The path is back before the device can be opened (udev still setting its group and
// mode, here: another program holds it): the try fails quietly, the wait goes on, and the
// next change of the device (its attributes set) opens it. A device that arrives under
// another name is not followed.
TEST_F(AppReconnectThreaded, DeviceNotOpenableYetIsTriedAgainOnItsNextChange)
{
    Run([&] {
        OpenPort(); // 9600 8-N-1, Slave
        ASSERT_EQ(dlg.m_nMode, MODE_SLAVE);
        Unplug();

        PtyPair& stranger = NewDevice();
        PointLinkAt(stranger, "com2");

        PtyPair& device = NewDevice();
        const int holder = open(device.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        PointLinkAt(device);
        const auto others = OtherThreadsCpu();
        const double self = ThisThreadCpuMs();
        Idle(300);
        EXPECT_LT(std::max(MostCpuMs(others, OtherThreadsCpu()), ThisThreadCpuMs() - self), 20.0);
        EXPECT_EQ(dlg.m_port.m_hComm, nullptr);
        EXPECT_TRUE(Waiting());
        EXPECT_TRUE(driver.boxes.empty()) << "a failed try shows nothing";

        close(holder);
        struct stat st
        {
        };
        ASSERT_EQ(stat(device.SlavePath().c_str(), &st), 0);
        ASSERT_EQ(chmod(device.SlavePath().c_str(), st.st_mode & 07777), 0);
        ASSERT_TRUE(WaitFor([&] { return dlg.m_port.m_hComm != nullptr; }));
        EXPECT_EQ(Text(IDC_PORT_INFO), "Port:COM1  Baud Rate:9600bps  N:8:1");
        EXPECT_EQ(dlg.m_nMode, MODE_SLAVE);
        for (int id : kSettingButtons)
            EXPECT_TRUE(Enabled(id)) << id;
        Click(IDC_LED1_ON);
        EXPECT_EQ(device.Receive(kLedPacket.size()), kLedPacket);
        EXPECT_TRUE(stranger.ReceiveAvailable().empty());
    });
}

// Port Setting while waiting: Cancel leaves the wait as it was; OK replaces it with the
// operator's choice, and the device that comes back afterwards is left alone.
TEST_F(AppReconnectThreaded, PortSettingDuringTheWaitReplacesIt)
{
    Run([&] {
        OpenPort();
        SetMaster(true);
        Unplug();

        PortSetting(PortChoice{}, false);
        EXPECT_TRUE(Waiting());
        EXPECT_TRUE(dlg.IsWaitingForPort());

        PtyPair& chosen = NewDevice(); // COM1 now names its own path, not the link
        PortSetting(PortChoice{0, 4}); // 19200 8-N-1
        ASSERT_NE(dlg.m_port.m_hComm, nullptr);
        EXPECT_FALSE(dlg.IsWaitingForPort());
        EXPECT_EQ(Text(IDC_PORT_INFO), "Port:COM1  Baud Rate:19200bps  N:8:1");
        EXPECT_EQ(dlg.m_nMode, MODE_MASTER);

        PtyPair& returned = NewDevice();
        PointLinkAt(returned);
        Idle(200);
        chosen.Send(kLedFrame);
        EXPECT_TRUE(WaitFor([&] { return dlg.m_nRxCount == 1; })) << "the operator's port stays open";
        Click(IDC_LED1_ON);
        EXPECT_EQ(chosen.Receive(kLedFrame.size()), kLedFrame);
        EXPECT_TRUE(returned.ReceiveAvailable().empty());
        EXPECT_EQ(Text(IDC_PORT_INFO), "Port:COM1  Baud Rate:19200bps  N:8:1");
    });
}

// Unplugged while the EEPROM report box is open: the reader is held in that delivery, so the
// notice follows once the box is answered, and the dialog comes back in setting mode.
TEST_F(AppReconnectThreaded, UnpluggedWhileReportBoxIsOpen)
{
    Run([&] {
        OpenPort();
        Click(IDC_READ);
        ASSERT_EQ(Wire(3), (Bytes{'$', '?', '\r'}));
        ASSERT_EQ(dlg.m_nMode, MODE_SETTING);
        for (const char* line : {"%SP4N", "$CH09", "%RP000", "%DA008"})
            Reply(line);
        driver.onBox = [&](const testsupport::AnsweredBox&) {
            pty.CloseMaster();
            Idle(100); // the box stays open a moment after the unplug
        };
        pty.Send({'$', 'I', 'D', '0', '0', '8', '\r'});
        ASSERT_TRUE(WaitFor([&] { return Waiting(); })) << Text(IDC_PORT_INFO);
        ASSERT_EQ(driver.boxes.size(), 1u);
        driver.onBox = nullptr;
        ExpectClosedPort();

        PtyPair& device = NewDevice();
        PointLinkAt(device);
        ASSERT_TRUE(WaitFor([&] { return dlg.m_port.m_hComm != nullptr; }));
        EXPECT_EQ(dlg.m_nMode, MODE_SETTING);
        EXPECT_EQ(Title(), Cp949(u8"설정 모드:") + BaseTitle());
        EXPECT_TRUE(Enabled(IDC_ID));
        Click(IDC_READ);
        EXPECT_EQ(device.Receive(3), (Bytes{'$', '?', '\r'}));
    });
}
} // namespace
} // namespace apptest
