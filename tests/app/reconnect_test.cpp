// A device that goes away and comes back, through the real dialog, with COM1 set to a
// symbolic link to a pseudo-terminal. Closing the master is the unplug; a new
// pseudo-terminal put behind the same link is the adapter plugged in again (the link is
// replaced in one step, as udev replaces a /dev/serial/by-id link).
#include "platform/serial/DeviceWatcher.h"
#include "tests/support/MainDialogFixture.h"
#include "tests/support/ThreadProbe.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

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

// How many descriptors of this process have path open.
int OpenCount(const std::string& path)
{
    int count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) == path)
            ++count;
    }
    return count;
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

    bool Waiting() const { return IsWaitText(Text(IDC_PORT_INFO), WatchKind::Changes); }
    // The wait text for COM1 (CP949): the prefix, then the link whole, or its end after "…"
    // where the label is too narrow for all of it.
    bool IsWaitText(const std::string& text, WatchKind kind) const
    {
        const std::string prefix = Cp949(kind == WatchKind::Changes ? u8"COM1 연결 끊김, 재연결 대기 중: "
                                                                    : u8"COM1 연결 끊김, 1초마다 재연결 확인 중: ");
        if (!text.starts_with(prefix))
            return false;
        const std::string path = text.substr(prefix.size());
        const std::string ellipsis = Cp949(u8"…");
        if (path == m_link)
            return true;
        return path.starts_with(ellipsis) && path.size() > ellipsis.size() &&
               m_link.ends_with(path.substr(ellipsis.size()));
    }

    // Unplugs, and returns once the dialog shows that it waits.
    void Unplug()
    {
        pty.CloseMaster();
        ASSERT_TRUE(WaitFor([&] { return Waiting(); })) << Text(IDC_PORT_INFO);
    }

    // The face of a lost port, as after an opening that failed: no transmit test, every
    // button off, and the mode, its title and its setting controls as they were.
    void ExpectLostPort(int mode, const std::string& title)
    {
        EXPECT_EQ(dlg.m_port.m_hComm, nullptr);
        EXPECT_FALSE(dlg.m_bTxTest);
        EXPECT_EQ(Title(), title);
        EXPECT_EQ(dlg.m_nMode, mode);
        for (int id : kSettingButtons)
            EXPECT_FALSE(Enabled(id)) << id;
        for (int id : kDataButtons)
            EXPECT_FALSE(Enabled(id)) << id;
        EXPECT_EQ(Enabled(IDC_ID), mode == MODE_SETTING);
        EXPECT_EQ(Enabled(IDC_DA), mode == MODE_SETTING || mode == MODE_MASTER);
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
        ExpectLostPort(MODE_MASTER, Cp949(u8"송수신(Master) 모드:") + BaseTitle());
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

// A /dev/serial/by-id/... link is wider than label 1039, which is centred: the path gives
// way from its left, and the port and "연결 끊김" stay in sight, in the label's own font.
TEST_F(AppReconnectThreaded, ALongPathGivesWayToThePortAndItsLoss)
{
    const std::string name = "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    std::filesystem::create_directories(m_dir + "/serial/by-id");
    m_link = m_dir + "/" + name;
    PointLinkAt(pty, name);
    Run([&] {
        OpenPort();
        Unplug();
        const auto* label = Ctrl<QLabel>(IDC_PORT_INFO);
        const QString shown = label->text();
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(u8"COM1 연결 끊김, 재연결 대기 중: …"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("-if00-port0"))) << shown.toStdString();
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(shown), label->contentsRect().width())
            << shown.toStdString();

        PointLinkAt(NewDevice(), name);
        ASSERT_TRUE(WaitFor([&] { return dlg.m_port.m_hComm != nullptr; }));
        EXPECT_EQ(Text(IDC_PORT_INFO), "Port:COM1  Baud Rate:9600bps  N:8:1");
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
// notice follows once the box is answered, and the dialog goes on in setting mode. A device
// plugged back in while the box is still open is there before the watch is armed, so no
// change will ever report it: the look right after arming finds it.
class AppReconnectReportBox : public AppReconnectThreaded, public ::testing::WithParamInterface<bool>
{
};

TEST_P(AppReconnectReportBox, UnpluggedWhileReportBoxIsOpen)
{
    const bool backWhileBoxIsOpen = GetParam();
    const std::string settingTitle = Cp949(u8"설정 모드:") + BaseTitle();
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
            if (backWhileBoxIsOpen)
                PointLinkAt(NewDevice());
        };
        pty.Send({'$', 'I', 'D', '0', '0', '8', '\r'});
        ASSERT_TRUE(WaitFor([&] { return !driver.boxes.empty(); }));
        driver.onBox = nullptr;
        if (!backWhileBoxIsOpen) {
            ASSERT_TRUE(WaitFor([&] { return Waiting(); })) << Text(IDC_PORT_INFO);
            ExpectLostPort(MODE_SETTING, settingTitle);
            PointLinkAt(NewDevice());
        }
        // The dialog has the new device open (the device's own end is the first descriptor).
        ASSERT_TRUE(WaitFor([&] { return OpenCount(m_devices.back()->SlavePath()) == 2; })) << Text(IDC_PORT_INFO);
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(Text(IDC_PORT_INFO), "Port:COM1  Baud Rate:9600bps  N:8:1");
        EXPECT_EQ(dlg.m_nMode, MODE_SETTING);
        EXPECT_EQ(Title(), settingTitle);
        EXPECT_TRUE(Enabled(IDC_ID));
        Click(IDC_READ);
        EXPECT_EQ(m_devices.back()->Receive(3), (Bytes{'$', '?', '\r'}));
    });
}

INSTANTIATE_TEST_SUITE_P(DeviceBack, AppReconnectReportBox, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WhileTheBoxIsOpen" : "AfterTheBox";
                         });

// The device lost in each mode: the operator keeps seeing the mode that ran (its title and
// setting controls), with the buttons off and the wait in the status text; the return goes
// on in that mode. A report half received in setting mode is completed by the lines that
// follow the return: only a button empties it.
TEST_F(AppReconnectThreaded, LostPortKeepsItsModeAndAHalfReceivedReport)
{
    struct Case
    {
        const char* name;
        int mode;
        std::u8string titlePrefix;
    };
    const Case cases[] = {
        {"Slave", MODE_SLAVE, u8"송수신(Slave)  모드:"},
        {"Master", MODE_MASTER, u8"송수신(Master) 모드:"},
        {"setting", MODE_SETTING, u8"설정 모드:"},
    };
    Run([&] {
        PtyPair* device = &pty;
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            OpenPort();
            SetMaster(k.mode == MODE_MASTER);
            if (k.mode == MODE_SETTING) {
                Click(IDC_READ);
                ASSERT_EQ(device->Receive(3), (Bytes{'$', '?', '\r'}));
                device->Send(
                    {'%', 'S', 'P', '4', 'N', '\r', '%', 'C', 'H', '0', '9', '\r', '%', 'R', 'P', '0', '0', '0', '\r'});
                ASSERT_TRUE(WaitFor([&] { return dlg.m_strRxLines[9].Bytes() == "%RP000\r\n"; }));
            }
            ASSERT_EQ(dlg.m_nMode, k.mode);
            const std::string title = Cp949(k.titlePrefix) + BaseTitle();
            ASSERT_EQ(Title(), title);

            device->CloseMaster();
            ASSERT_TRUE(WaitFor([&] { return Waiting(); })) << Text(IDC_PORT_INFO);
            ExpectLostPort(k.mode, title);
            EXPECT_TRUE(driver.boxes.empty());

            device = &NewDevice();
            PointLinkAt(*device);
            ASSERT_TRUE(WaitFor([&] { return dlg.m_port.m_hComm != nullptr; }));
            EXPECT_EQ(dlg.m_nMode, k.mode);
            EXPECT_EQ(Title(), title);
            for (int id : kDataButtons)
                EXPECT_TRUE(Enabled(id)) << id;
            if (k.mode == MODE_SETTING) {
                device->Send({'%', 'D', 'A', '0', '0', '8', '\r', '%', 'I', 'D', '0', '0', '8', '\r'});
                ASSERT_TRUE(WaitFor([&] { return dlg.m_strRxLines[9].Bytes() == "%ID008\r\n"; }));
                ASSERT_EQ(driver.BoxTexts().size(), 1u) << "the half-received report was emptied";
                EXPECT_NE(driver.BoxTexts()[0].find("ID: 008"), std::string::npos) << driver.BoxTexts()[0];
            }
        }
    });
}

// Arming inotify refused as a kernel whose limits are used up refuses it, for as long as the
// object lives.
class InotifyRefusal
{
public:
    enum class What {
        Nothing,
        Instances, // inotify_init1: EMFILE
        Watches,   // inotify_add_watch: ENOSPC
    };
    explicit InotifyRefusal(What what) : m_saved(DeviceWatcherInotifyCalls()) { Refuse(what); }
    ~InotifyRefusal() { DeviceWatcherInotifyCalls() = m_saved; }
    InotifyRefusal(const InotifyRefusal&) = delete;
    InotifyRefusal& operator=(const InotifyRefusal&) = delete;

    void Refuse(What what)
    {
        InotifyCalls& calls = DeviceWatcherInotifyCalls();
        calls = m_saved;
        if (what == What::Instances)
            calls.init1 = [](int) {
                errno = EMFILE;
                return -1;
            };
        if (what == What::Watches)
            calls.addWatch = [](int, const char*, std::uint32_t) {
                errno = ENOSPC;
                return -1;
            };
    }

private:
    InotifyCalls m_saved;
};

// The wait when inotify cannot be armed, at the unplug or later when a directory appears
// and no watch is left for it: the path is looked at once a second, the status text says
// so, and the device is found when it is back.
TEST_F(AppReconnectThreaded, WaitWithoutInotifyLooksOnceASecondAndSaysSo)
{
    using What = InotifyRefusal::What;
    struct Case
    {
        const char* name;
        What atUnplug;
        What afterArming; // refused from then on; a new directory beside the link needs a watch
        WatchKind kind;   // how the wait runs when the device comes back
    };
    const Case cases[] = {
        {"inotify available", What::Nothing, What::Nothing, WatchKind::Changes},
        {"instances used up", What::Instances, What::Instances, WatchKind::Polling},
        {"watches used up", What::Watches, What::Watches, WatchKind::Polling},
        {"watches used up during the wait", What::Nothing, What::Watches, WatchKind::Polling},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        InotifyRefusal refusal(k.atUnplug);
        CQuorvaneDlg dialog;
        PtyPair& device = NewDevice();
        PointLinkAt(device);
        driver.Run(dialog, [&](QWidget* w) {
            window = w;
            AnswerPortSetting({IDC_PS_COM1, IDC_PS_BAUD_9600, IDC_PS_DATA_8, IDC_PS_PARITY_NONE, IDC_PS_STOP_1}, true);
            ASSERT_NE(dialog.m_port.m_hComm, nullptr);
            device.CloseMaster();
            const WatchKind atFirst = k.atUnplug == What::Nothing ? WatchKind::Changes : WatchKind::Polling;
            const auto status = [&] {
                CString text;
                dialog.GetDlgItemText(IDC_PORT_INFO, text);
                return text.Bytes();
            };
            ASSERT_TRUE(WaitFor([&] { return IsWaitText(status(), atFirst); })) << status();
            refusal.Refuse(k.afterArming);
            if (k.afterArming != k.atUnplug) {
                std::filesystem::create_directory(m_dir + "/by-id");
                ASSERT_TRUE(WaitFor([&] { return IsWaitText(status(), k.kind); })) << status();
            }
            PointLinkAt(NewDevice());
            ASSERT_TRUE(WaitFor([&] { return dialog.m_port.m_hComm != nullptr; })) << status();
            EXPECT_EQ(status(), "Port:COM1  Baud Rate:9600bps  N:8:1");
            EXPECT_TRUE(driver.boxes.empty());
            dialog.EndDialog(IDCANCEL);
        });
        window = nullptr;
        std::filesystem::remove(m_dir + "/by-id");
    }
}

// A port lost again right after it came back by the look at the start of its wait (a node
// that still opens after its device went away) is not opened again at once, which would go
// round and round: the wait waits for a change of the device.
TEST_F(AppReconnectThreaded, LostAgainRightAfterAReturnAtOnceWaitsForAChange)
{
    Run([&] {
        OpenPort();
        // The reader's notice while the node still opens.
        SendMessageA(dlg.m_hWnd, WM_COMM_HANGUP, 1, 0);
        EXPECT_NE(dlg.m_port.m_hComm, nullptr) << Text(IDC_PORT_INFO);
        EXPECT_EQ(Text(IDC_PORT_INFO), "Port:COM1  Baud Rate:9600bps  N:8:1");
        // Checked as the notice's handler returns, before the event loop turns: any change in
        // /dev/pts (other programs' pseudo-terminals, tests running beside this one) is a
        // change the wait may rightly try.
        SendMessageA(dlg.m_hWnd, WM_COMM_HANGUP, 1, 0);
        EXPECT_EQ(dlg.m_port.m_hComm, nullptr);
        EXPECT_TRUE(Waiting()) << Text(IDC_PORT_INFO);

        struct stat st
        {
        };
        ASSERT_EQ(stat(pty.SlavePath().c_str(), &st), 0);
        ASSERT_EQ(chmod(pty.SlavePath().c_str(), st.st_mode & 07777), 0);
        ASSERT_TRUE(WaitFor([&] { return dlg.m_port.m_hComm != nullptr; }));
        Click(IDC_LED1_ON);
        EXPECT_EQ(pty.Receive(kLedPacket.size()), kLedPacket);
    });
}
// A pseudo-terminal of the test's own, both ends closable: its number is free again only
// once every descriptor of it is closed.
struct Terminal
{
    Terminal()
    {
        char name[256] = {};
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0) << std::strerror(errno);
        path = name;
    }
    ~Terminal() { Close(); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    void Close()
    {
        for (int* fd : {&master, &slave})
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
    }
    int master = -1;
    int slave = -1;
    std::string path;
};

// COM1 names a pseudo-terminal by its own /dev/pts/N path. When it goes away its number is
// free, and the next terminal that any program asks for (another Quorvane's, an SSH
// session's) may be given it: the dialog must never take that one by itself. It says that
// it will not reconnect, and Port Setting opens the path again on the operator's word.
class AppOwnTerminalThreaded : public MainDialogTest
{
};

TEST_F(AppOwnTerminalThreaded, APseudoTerminalByItsOwnPathIsNotReopenedByItself)
{
    auto device = std::make_unique<Terminal>();
    const std::string path = device->path;
    setenv("QUORVANE_COM1", path.c_str(), 1);
    const std::string lost = Cp949(u8"COM1 연결 끊김, 자동 재연결 안 함: ") + path;
    Run([&] {
        OpenPort();
        ASSERT_EQ(Text(IDC_PORT_INFO), "Port:COM1  Baud Rate:9600bps  N:8:1");
        // Seen by the test as by any watch of /dev/pts: the new terminal's arrival.
        const int changes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(changes, 0);
        ASSERT_GE(inotify_add_watch(changes, "/dev/pts", IN_CREATE | IN_ATTRIB), 0);

        device->Close(); // the far end goes; the dialog closes its own end at the notice
        ASSERT_TRUE(WaitFor([&] { return Text(IDC_PORT_INFO) == lost; })) << Text(IDC_PORT_INFO);
        EXPECT_EQ(dlg.m_port.m_hComm, nullptr);
        EXPECT_FALSE(Enabled(IDC_LED1_ON));
        EXPECT_TRUE(driver.boxes.empty());

        // Another program's new terminal gets the number (the lowest free one: a program
        // beside this test may take it first, and then holds it until one of ours does).
        std::vector<std::unique_ptr<Terminal>> others;
        std::unique_ptr<Terminal> stranger;
        while (!stranger && others.size() < 64) {
            auto next = std::make_unique<Terminal>();
            if (next->path == path)
                stranger = std::move(next);
            else
                others.push_back(std::move(next));
        }
        ASSERT_NE(stranger, nullptr) << path << " was not given again";
        // Every change the dialog could have seen has reached this thread's event loop: the
        // kernel queues an inotify event to every watch at once.
        pollfd p{changes, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, kWaitMs), 1);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        close(changes);
        EXPECT_EQ(dlg.m_port.m_hComm, nullptr) << "the dialog took another program's terminal";
        EXPECT_EQ(OpenCount(path), 1) << "only the test's own end of the new terminal";
        EXPECT_EQ(Text(IDC_PORT_INFO), lost);
        EXPECT_TRUE(dlg.IsWaitingForPort());

        // The operator's choice: the path is opened again, whatever terminal it names now.
        OpenPort();
        EXPECT_EQ(Text(IDC_PORT_INFO), "Port:COM1  Baud Rate:9600bps  N:8:1");
        EXPECT_FALSE(dlg.IsWaitingForPort());
        Click(IDC_LED1_ON);
        Bytes got(kLedPacket.size());
        pollfd q{stranger->master, POLLIN, 0};
        ASSERT_EQ(poll(&q, 1, kWaitMs), 1);
        ASSERT_EQ(read(stranger->master, got.data(), got.size()), static_cast<ssize_t>(got.size()));
        EXPECT_EQ(got, kLedPacket);
    });
}
} // namespace
} // namespace apptest
