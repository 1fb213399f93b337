// Faults through the real main dialog, with traffic flowing: the device goes away in the
// middle of it while the transmit test runs, and the port is closed and opened again in
// the middle of deliveries, many times. Nothing crashes or deadlocks (the test ends), no
// thread is left running on (its CPU time stays flat while the dialog idles), and clean
// traffic afterwards is counted packet for packet.
#include "platform/serial/Serial.h"
#include "tests/support/MainDialogFixture.h"
#include "tests/support/ThreadProbe.h"

#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

namespace apptest {
namespace {
using testsupport::MostCpuMs;
using testsupport::OtherThreadsCpu;
using testsupport::WorkerThreadCount;

// An LED packet in a Master-mode frame, as a station sends it: LED1 on, DA 255.
const Bytes kLedFrame = {0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03, 0xC0};

// Ends whatever frame and packet a cut stream left half done: C0 closes a partial frame,
// then three frames of zeros take any packet's remaining bytes (zero is neither STX nor
// ETX), so the packet parser waits for an STX again.
Bytes Resync()
{
    Bytes bytes = {0xC0, 0xC0};
    for (int i = 0; i < 3; ++i) {
        bytes.insert(bytes.end(), 128, 0x00);
        bytes.push_back(0xC0);
    }
    return bytes;
}

// The far end on its own thread: sends LED frames as fast as the dialog takes them and
// reads whatever the dialog writes (so its writes never block). Unplug() makes it close the
// master side (the device goes away) between two writes, with the stream still flowing.
class FarEndStream
{
public:
    explicit FarEndStream(PtyPair& pty) : m_pty(pty) {}
    ~FarEndStream()
    {
        Stop();
        Join();
    }

    void Start()
    {
        m_thread = std::thread([this] { Run(); });
    }
    void Stop() { m_stop = true; }
    void Unplug() { m_unplug = true; }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    std::atomic<bool> unplugged{false};
    std::atomic<size_t> written{0};
    std::atomic<std::chrono::steady_clock::rep> lastWriteAt{0}; // of the last write that took bytes

private:
    void Run()
    {
        const int fd = m_pty.Master();
        // Writes that never block, for the stream's time only (the test's own sends after
        // it block as usual). A blocking write that the pseudo-terminal takes only in part
        // sleeps until a read of the port side makes room and wakes it; the purge of the
        // port's next opening may empty that side first, and then no such read comes and the
        // far end stops for good. Without blocking, the next poll sees the room again.
        const int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        size_t offset = 0;
        while (!m_stop) {
            if (m_unplug) {
                m_pty.CloseMaster();
                unplugged = true;
                return;
            }
            pollfd p{fd, POLLIN | POLLOUT, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            if (p.revents & POLLIN) {
                unsigned char sink[512];
                [[maybe_unused]] ssize_t n = read(fd, sink, sizeof sink);
            }
            if (p.revents & POLLOUT) {
                const ssize_t n = write(fd, kLedFrame.data() + offset, kLedFrame.size() - offset);
                if (n > 0) {
                    offset = (offset + static_cast<size_t>(n)) % kLedFrame.size();
                    written += static_cast<size_t>(n);
                    lastWriteAt = std::chrono::steady_clock::now().time_since_epoch().count();
                }
            }
        }
        fcntl(fd, F_SETFL, flags);
    }

    PtyPair& m_pty;
    std::atomic<bool> m_unplug{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class DialogFaultsThreaded : public MainDialogTest
{
protected:
    // Where the received bytes stand, for a wait that failed: whether the far end still
    // writes, whether they wait in the driver, in the reader or on the UI thread, and
    // whether the dialog still holds the port or waits for its device.
    std::string DeliveryState(const FarEndStream& stream)
    {
        const auto sinceLastWrite =
            std::chrono::steady_clock::now() -
            std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(stream.lastWriteAt.load()));
        COMSTAT stat{};
        DWORD errors = 0;
        const bool queued = dlg.m_port.m_hComm && ClearCommError(dlg.m_port.m_hComm, &errors, &stat);
        std::ostringstream out;
        out << "far end wrote " << stream.written << " bytes, the last "
            << std::chrono::duration_cast<std::chrono::milliseconds>(sinceLastWrite).count() << " ms ago; port "
            << (dlg.m_port.m_hComm ? "open" : "closed") << (dlg.IsWaitingForPort() ? ", waiting for its device" : "")
            << "; driver's queue " << (queued ? std::to_string(stat.cbInQue) : "unknown") << " bytes; "
            << platform::QueuedMessageCount() << " messages queued for the UI thread; " << WorkerThreadCount()
            << " worker threads; mode " << dlg.m_nMode << "; Rx count " << dlg.m_nRxCount;
        return out.str();
    }

    // 38400 8-N-1, Master.
    void OpenMaster()
    {
        OpenPort(PortChoice{0, 5, 0, 0, 0});
        SetMaster(true);
        ASSERT_EQ(dlg.m_nMode, MODE_MASTER);
    }

    // After a cut stream: once everything queued has been handled and the decoders are
    // in step again, n LED frames raise the received counter by exactly n.
    void ExpectCleanTrafficCounted(PtyPair& device, int n)
    {
        device.Send(Resync());
        SendTextAndWait(device, "SYNC");
        const int before = dlg.m_nRxCount;
        Bytes frames;
        for (int i = 0; i < n; ++i)
            frames.insert(frames.end(), kLedFrame.begin(), kLedFrame.end());
        device.Send(frames);
        SendTextAndWait(device, "END");
        EXPECT_EQ(dlg.m_nRxCount, before + n + 1);
        EXPECT_EQ(Text(IDC_RX_COUNT), std::to_string(dlg.m_nRxCount));
    }

    // A text packet in a frame; once the dialog shows it, everything before it is handled.
    void SendTextAndWait(PtyPair& device, const std::string& text)
    {
        Bytes frame = {0xC0, 0x00, 0xFF, 0x02, 0x16, static_cast<unsigned char>(text.size())};
        frame.insert(frame.end(), text.begin(), text.end());
        frame.insert(frame.end(), {0x03, 0xC0});
        device.Send(frame);
        ASSERT_TRUE(WaitFor([&] { return Text(IDC_RX_TEXT) == text; })) << text;
    }
};

TEST_F(DialogFaultsThreaded, DeviceGoneDuringTransmitTestThenPortSettingOnANewDevice)
{
    Run([&] {
        const int workers = WorkerThreadCount();
        OpenMaster();
        ASSERT_TRUE(WaitFor([&] { return WorkerThreadCount() == workers + 1; }));
        Click(IDC_TX_TEST);
        ASSERT_TRUE(dlg.m_bTxTest);

        FarEndStream stream(pty);
        stream.Start();
        // Traffic both ways, then the device goes away in the middle of it. (Unplugging
        // after a fixed byte count raced the transmit test's first tick on a fast machine.)
        ASSERT_TRUE(WaitFor([&] { return dlg.m_nRxCount > 50 && dlg.m_nTxCount > 0; }));
        stream.Unplug();
        ASSERT_TRUE(WaitFor([&] { return stream.unplugged.load(); }));
        stream.Join();

        // The reader leaves by itself, and the dialog, told of the hang-up, stops the
        // transmit test and closes the port (the wait is tests/app/reconnect_test.cpp's).
        ASSERT_TRUE(WaitFor([&] { return WorkerThreadCount() == workers; })) << "the reader must leave on hang-up";
        ASSERT_TRUE(WaitFor([&] { return dlg.m_port.m_hComm == nullptr; })) << "the dialog closes the port";
        EXPECT_FALSE(dlg.m_bTxTest);
        const int txCount = dlg.m_nTxCount;
        const auto cpuBefore = OtherThreadsCpu();
        QTest::qWait(300);
        const double mostMs = MostCpuMs(cpuBefore, OtherThreadsCpu());
        RecordProperty("most_cpu_ms_of_another_thread_while_unplugged", std::to_string(mostMs));
        EXPECT_LT(mostMs, 20.0) << "a thread runs on while the dialog idles";
        EXPECT_EQ(dlg.m_nTxCount, txCount);
        EXPECT_TRUE(driver.boxes.empty());

        // Plugged in again under another name: Port Setting opens the new device, the
        // transmit test started again writes to it, and its traffic counts.
        PtyPair replugged;
        OpenMaster();
        ASSERT_TRUE(WaitFor([&] { return WorkerThreadCount() == workers + 1; }));
        Click(IDC_TX_TEST);
        EXPECT_TRUE(dlg.m_bTxTest);
        ASSERT_TRUE(WaitFor([&] { return dlg.m_nTxCount > txCount; })) << "the transmit test writes to the new device";
        EXPECT_FALSE(replugged.ReceiveAvailable().empty());
        ExpectCleanTrafficCounted(replugged, 200);
        Click(IDC_TX_TEST);
        EXPECT_FALSE(dlg.m_bTxTest);
        replugged.ReceiveAvailable();
    });
}

TEST_F(DialogFaultsThreaded, PortClosedInTheMiddleOfDeliveriesManyTimes)
{
    Run([&] {
        const int workers = WorkerThreadCount();
        OpenMaster();
        FarEndStream stream(pty);
        stream.Start();
        for (int i = 0; i < 20; ++i) {
            const int count = dlg.m_nRxCount;
            ASSERT_TRUE(WaitFor([&] { return dlg.m_nRxCount > count; }))
                << "round " << i << ": " << DeliveryState(stream);
            // Closes the port while the reader is delivering or waiting to, pauses, opens.
            PortSetting(PortChoice{0, 5, 0, 0, 0});
            ASSERT_NE(dlg.m_port.m_hComm, nullptr) << "round " << i;
            ASSERT_TRUE(WaitFor([&] { return WorkerThreadCount() == workers + 1; })) << "one reader, round " << i;
        }
        stream.Stop();
        stream.Join();
        EXPECT_TRUE(driver.boxes.empty());

        // Whatever was queued is drained once the clean traffic's last packet shows.
        ExpectCleanTrafficCounted(pty, 500);
        const auto cpuBefore = OtherThreadsCpu();
        const int count = dlg.m_nRxCount;
        // Quiet for a while: a thread that runs on would gain CPU time meanwhile.
        QTest::qWait(500);
        const double mostMs = MostCpuMs(cpuBefore, OtherThreadsCpu());
        RecordProperty("most_cpu_ms_of_another_thread_while_idle", std::to_string(mostMs));
        EXPECT_LT(mostMs, 20.0) << "a thread runs on while the dialog idles";
        EXPECT_EQ(dlg.m_nRxCount, count);
        EXPECT_EQ(WorkerThreadCount(), workers + 1);
    });
}
} // namespace
} // namespace apptest
