// Recording the dialog's traffic from its window menu ("트래픽 기록(&R)..."): every byte of a
// session in the file, in order, with its direction; the file played back by the simulator's
// replay into the dialog gives the same counters, indicators and text; a file that cannot be
// written ends the recording with a message and leaves the port alone.
#if defined(QUORVANE_HAVE_SIM)

#include "tests/support/MainDialogFixture.h"

#include "app/CaptureHooks.h"
#include "capture/Pcapng.h"
#include "capture/Recorder.h"
#include "sim/Replay.h"
#include "tests/support/FifoRescue.h"
#include "tests/support/sim_support.h"

#include <QLineEdit>

#include <atomic>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace apptest {
namespace {
class AppCaptureThreaded : public MainDialogTest
{
protected:
    ~AppCaptureThreaded() override { SetCaptureFileChooser(nullptr); }

    // Chooses the menu entry; the file question is answered with path.
    void ChooseCapture(const std::string& path)
    {
        SetCaptureFileChooser([path](CWnd&, const std::string& offered) {
            EXPECT_NE(offered.find("quorvane-"), std::string::npos) << offered;
            return path;
        });
        SendMessageA(dlg.m_hWnd, WM_SYSCOMMAND, IDM_CAPTURE, 0);
    }
    bool MenuChecked()
    {
        for (const CMenu::Item& item : dlg.GetSystemMenu(FALSE)->Items())
            if (item.id == IDM_CAPTURE)
                return (item.flags & MF_CHECKED) != 0;
        ADD_FAILURE() << "no recording entry in the window menu";
        return false;
    }
    struct Shown
    {
        int count;
        int leds[3];
        std::string text;
        bool operator==(const Shown&) const = default;
    };
    Shown Now() const
    {
        return {dlg.m_nRxCount, {dlg.m_led1.m_nState, dlg.m_led2.m_nState, dlg.m_led3.m_nState}, Text(IDC_RX_TEXT)};
    }

    Bytes sentByFarEnd;
    Bytes receivedByFarEnd;
    void FarEnd(const Bytes& bytes, int count)
    {
        sentByFarEnd.insert(sentByFarEnd.end(), bytes.begin(), bytes.end());
        FarEndSends(bytes, [&] { return dlg.m_nRxCount >= count; });
    }
    void Click(int id, std::size_t bytesOut)
    {
        MainDialogTest::Click(id);
        const Bytes wire = Wire(bytesOut);
        receivedByFarEnd.insert(receivedByFarEnd.end(), wire.begin(), wire.end());
    }
};

Bytes Concat(const capture::CaptureFile& file, capture::Direction direction)
{
    Bytes all;
    for (const capture::Packet& p : file.packets)
        if (p.direction == direction)
            all.insert(all.end(), p.data.begin(), p.data.end());
    return all;
}

TEST_F(AppCaptureThreaded, RecordsASessionThatReplaysToTheSameIndicators)
{
    simtest::TempDir dir;
    const std::string path = (dir.path() / "session.pcapng").string();
    Shown recorded{};
    std::optional<sim::Replay> replay;
    std::atomic<bool> stop{false};
    std::thread player;
    std::atomic<int> verdict{-1};
    Run([&] {
        OpenPort();
        ChooseCapture(path);
        ASSERT_TRUE(MenuChecked());

        Click(IDC_READ, 3);    // $? CR; setting mode
        Click(IDC_LED3_ON, 6); // a bare packet; back to Slave mode
        FarEnd({0x02, 0x15, 0x02, 0x01, 0x01, 0x03}, 1);
        // 전파 in CP949, the packet in two deliveries.
        FarEnd({0x02, 0x16, 0x06, 0xC0, 0xFC}, 1);
        FarEnd({0xC6, 0xC4, 0x0D, 0x0A, 0x03}, 2);
        FarEnd({'n', 'o', 'i', 's', 'e', 0x02, 0x15, 0x02, 0x02, 0x01, 0x03}, 3);
        FarEnd({0x02, 0x15, 0x02, 0x02, 0x00, 0x03, 0x02, 0x20, 0x00, 0x03}, 5);
        Ctrl<QLineEdit>(IDC_TEXT)->setText("AB");
        Click(IDC_SEND, 8);
        recorded = Now();
        EXPECT_EQ(recorded.count, 5);

        // The port closes (Port Setting reopens it): the recording ends.
        OpenPort();
        EXPECT_TRUE(WaitFor([&] { return !MenuChecked(); }));
        EXPECT_FALSE(CaptureRunning());

        // Cleared and put on the replay, the dialog shows what the replayed traffic makes of it.
        MainDialogTest::Click(IDC_CLEAR_RX);
        dlg.m_led1.LedOff();
        dlg.m_led2.LedOff();
        dlg.m_led3.LedOff();
        dlg.SetDlgItemText(IDC_RX_TEXT, "");
        sim::ReplayConfig config;
        config.file = path;
        config.speed = 4.0;
        replay.emplace(config);
        player = std::thread([&] { verdict = replay->Run(stop); });
        setenv("QUORVANE_COM1", replay->SlavePath().c_str(), 1);
        OpenPort();
        EXPECT_TRUE(WaitFor([&] { return verdict == 0 && dlg.m_nRxCount >= recorded.count; }));
        EXPECT_TRUE(WaitFor([&] { return Now() == recorded; }));
        EXPECT_EQ(Now().leds[0], LED_LIT);
        EXPECT_EQ(Now().text, Cp949(u8"전파"));

        setenv("QUORVANE_COM1", pty.SlavePath().c_str(), 1);
        OpenPort();
    });
    stop = true;
    player.join();

    const capture::CaptureFile file = capture::ReadPcapng(path);
    EXPECT_EQ(file.error, "");
    ASSERT_EQ(file.interfaces.size(), 1u);
    EXPECT_EQ(file.interfaces[0].name, pty.SlavePath());
    EXPECT_EQ(file.interfaces[0].description, "9600 8-N-1");
    EXPECT_EQ(Concat(file, capture::Direction::Inbound), sentByFarEnd);
    EXPECT_EQ(Concat(file, capture::Direction::Outbound), receivedByFarEnd);
    // Units: the split text packet is one; the noise before a packet one of its own.
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < file.packets.size(); ++i) {
        sizes.push_back(file.packets[i].data.size());
        if (i > 0) {
            EXPECT_GE(file.packets[i].timestampUs, file.packets[i - 1].timestampUs);
        }
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 6, 6, 10, 5, 6, 6, 4, 8}));
}

TEST_F(AppCaptureThreaded, AFileThatCannotBeWrittenEndsTheRecordingNotThePort)
{
    simtest::TempDir dir;
    const std::string fifo = (dir.path() / "fifo.pcapng").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Run([&] {
        // No port: nothing to record.
        ChooseCapture((dir.path() / "none.pcapng").string());
        EXPECT_FALSE(MenuChecked());
        ASSERT_EQ(driver.boxes.size(), 1u);

        OpenPort();
        // Targets that are no file: a message at once, nothing started, the dialog never held
        // (a FIFO nobody reads would hold an opening that waits).
        const struct
        {
            std::string path;
            const char* reason;
        } refused[] = {{fifo, "not a regular file"}, {"/dev/full", "not a regular file"}, {dir.path().string(), ""}};
        for (const auto& c : refused) {
            testsupport::FifoRescue rescue(fifo);
            const std::size_t boxes = driver.boxes.size();
            ChooseCapture(c.path);
            EXPECT_FALSE(rescue.Came()) << c.path << ": the opening waited for a reader";
            ASSERT_EQ(driver.boxes.size(), boxes + 1) << c.path;
            EXPECT_NE(driver.boxes.back().text.find(c.reason), std::string::npos) << driver.boxes.back().text;
            EXPECT_FALSE(MenuChecked());
            EXPECT_FALSE(CaptureRunning());
        }

        // A disk that fills (here the file size limit, which binds root too): the recording
        // ends with the reason, the port goes on both ways.
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved;
        none.rlim_cur = 0;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
        const std::size_t boxes = driver.boxes.size();
        ChooseCapture((dir.path() / "full.pcapng").string());
        EXPECT_TRUE(WaitFor([&] { return driver.boxes.size() == boxes + 1; }));
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_NE(driver.boxes.back().text.find("File too large"), std::string::npos) << driver.boxes.back().text;
        EXPECT_FALSE(MenuChecked());
        EXPECT_FALSE(CaptureRunning());
        MainDialogTest::Click(IDC_LED1_ON);
        EXPECT_EQ(Wire(6), (Bytes{0x02, 0x15, 0x02, 0x01, 0x01, 0x03}));
        FarEndSends({0x02, 0x15, 0x02, 0x02, 0x01, 0x03}, [&] { return dlg.m_nRxCount == 1; });

        // And a good file records again, until chosen again.
        const std::string good = (dir.path() / "good.pcapng").string();
        ChooseCapture(good);
        EXPECT_TRUE(MenuChecked());
        MainDialogTest::Click(IDC_LED2_ON);
        Wire(6);
        ChooseCapture(good);
        EXPECT_FALSE(MenuChecked());
        ASSERT_TRUE(capture::Recorder::WaitForWriters(std::chrono::seconds(20)));
        const capture::CaptureFile file = capture::ReadPcapng(good);
        ASSERT_EQ(file.packets.size(), 1u);
        EXPECT_EQ(file.packets[0].direction, capture::Direction::Outbound);
    });
}

// The adapter unplugged and plugged in again (COM1 a link to a pseudo-terminal, replaced in one
// rename as udev does): the recording waits with the dialog and goes on into the same file
// when the port is back by itself. The operator's own choice of a port meanwhile ends it.
TEST_F(AppCaptureThreaded, ARecordingGoesOnAcrossADeviceThatComesBack)
{
    simtest::TempDir dir;
    const std::string link = (dir.path() / "com1").string();
    const auto pointLinkAt = [&](const PtyPair& device) {
        const std::string staged = (dir.path() / "staged").string();
        ASSERT_EQ(symlink(device.SlavePath().c_str(), staged.c_str()), 0);
        ASSERT_EQ(rename(staged.c_str(), link.c_str()), 0);
        setenv("QUORVANE_COM1", link.c_str(), 1);
    };
    pointLinkAt(pty);
    std::optional<PtyPair> back, other;
    const std::string path = (dir.path() / "session.pcapng").string();
    const Bytes led1 = {0x02, 0x15, 0x02, 0x01, 0x01, 0x03};
    const Bytes led2 = {0x02, 0x15, 0x02, 0x02, 0x01, 0x03};
    Run([&] {
        OpenPort();
        ChooseCapture(path);
        MainDialogTest::Click(IDC_LED1_ON);
        Wire(6);
        pty.CloseMaster();
        ASSERT_TRUE(WaitFor([&] { return dlg.IsWaitingForPort(); }));
        EXPECT_TRUE(MenuChecked()) << "the recording waits with the dialog";
        EXPECT_TRUE(CaptureRunning());

        back.emplace();
        pointLinkAt(*back);
        ASSERT_TRUE(WaitFor([&] { return dlg.m_port.m_hComm != nullptr && !dlg.IsWaitingForPort(); }));
        EXPECT_TRUE(MenuChecked());
        back->Send(led2);
        EXPECT_TRUE(WaitFor([&] { return dlg.m_nRxCount == 1; }));
        MainDialogTest::Click(IDC_LED2_ON);
        EXPECT_EQ(back->Receive(6), led2);

        // Lost again, and this time the operator opens a port himself: that ends the recording.
        back->CloseMaster();
        ASSERT_TRUE(WaitFor([&] { return dlg.IsWaitingForPort(); }));
        other.emplace();
        setenv("QUORVANE_COM1", other->SlavePath().c_str(), 1);
        OpenPort();
        EXPECT_FALSE(MenuChecked());
        EXPECT_FALSE(CaptureRunning());
    });
    EXPECT_TRUE(driver.boxes.empty()) << driver.boxes.front().text;
    ASSERT_TRUE(capture::Recorder::WaitForWriters(std::chrono::seconds(20)));
    const capture::CaptureFile file = capture::ReadPcapng(path);
    EXPECT_EQ(file.error, "");
    ASSERT_EQ(file.interfaces.size(), 1u);
    EXPECT_EQ(file.interfaces[0].name, link);
    std::vector<std::pair<capture::Direction, Bytes>> units;
    for (const capture::Packet& p : file.packets)
        units.emplace_back(p.direction, p.data);
    EXPECT_EQ(units, (std::vector<std::pair<capture::Direction, Bytes>>{{capture::Direction::Outbound, led1},
                                                                        {capture::Direction::Inbound, led2},
                                                                        {capture::Direction::Outbound, led2}}));
}
} // namespace
} // namespace apptest

#endif
