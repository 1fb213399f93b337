// The real dialog on COM1 = rfc2217://… to a server that misbehaves (the tests' hostile
// Telnet server, tests/support/hostile_telnet.py, one mode per case): whatever the server
// does, the operator's clicks are answered while it goes on doing it. A watchdog stops the
// server after a generous bound; every click must have returned before that, and the title
// must follow the Master box. The figures (how long each click took) are measured by
// bench/network_dialog.py, not here.
#include "tests/support/MainDialogFixture.h"
#include "tests/support/PeerServer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace apptest {
namespace {
using Clock = std::chrono::steady_clock;

// Far longer than the 3 s write time-out: a dialog that answers is done long before; one
// that waits for the server does not answer until the server is gone.
constexpr std::chrono::seconds kServerLife{20};

long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Starts the peak afresh at the resident size now.
void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The hostile server in one mode (support/PeerServer), killed by a watchdog kServerLife
// after its start (or at the end of the case).
class HostileServer
{
public:
    explicit HostileServer(const std::string& mode)
        : m_server(
              std::make_unique<PeerServer>(PeerServer::Kind::Hostile, std::vector<std::string>{mode, "--com-port"}))
    {
        EXPECT_TRUE(m_server->Started()) << mode << " did not start: " << m_server->Error();
        m_url = m_server->Url("rfc2217");
        m_watchdog = std::thread([this] {
            std::unique_lock lock(m_mutex);
            m_changed.wait_until(lock, Clock::now() + kServerLife, [this] { return m_ending; });
            m_server.reset();
            m_stopped = true;
        });
    }
    ~HostileServer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        m_watchdog.join();
    }
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    const std::string& Url() const { return m_url; }
    // Whether the watchdog has stopped the server: whatever returned after it, returned
    // because the server had gone.
    bool Stopped() const { return m_stopped; }

private:
    std::unique_ptr<PeerServer> m_server; // the watchdog's alone once it runs
    std::string m_url;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ending = false;
    std::atomic<bool> m_stopped{false};
    std::thread m_watchdog;
};

class AppHostileServerThreaded : public MainDialogTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(AppHostileServerThreaded, ClicksAreAnsweredWhileTheServerMisbehaves)
{
    HostileServer server(GetParam());
    setenv("QUORVANE_COM1", server.Url().c_str(), 1);
    const std::string slave = Cp949(u8"송수신(Slave)  모드:") + BaseTitle();
    const std::string master = Cp949(u8"송수신(Master) 모드:") + BaseTitle();
    Run([&] {
        ResetPeakResident();
        const long peakBefore = PeakResidentKb();
        // Opened or refused: either way the click returns while the server still runs.
        PortSetting();
        EXPECT_FALSE(server.Stopped()) << "Port Setting was answered only once the server had gone";
        const bool opened = dlg.m_port.m_hComm != nullptr;
        if (opened) {
            Click(IDC_LED1_ON);
            EXPECT_FALSE(server.Stopped()) << "LED1 On was answered only once the server had gone";
        }
        for (const std::string& title : {master, slave}) {
            Click(IDC_MASTER);
            if (opened) {
                EXPECT_EQ(Title(), title);
            }
            EXPECT_FALSE(server.Stopped()) << "the Master box was answered only once the server had gone";
        }
        // Closed and opened again.
        PortSetting();
        EXPECT_FALSE(server.Stopped()) << "Port Setting again was answered only once the server had gone";
        // Whatever the server poured meanwhile is held within a bound (a serial driver's
        // queue is the model), not kept.
        EXPECT_LT(PeakResidentKb() - peakBefore, 64 * 1024) << "kB more at the peak";
    });
}

INSTANTIATE_TEST_SUITE_P(Modes, AppHostileServerThreaded,
                         ::testing::Values("nop-flood", "notify-flood", "option-storm", "do-storm", "sb-no-se",
                                           "no-read", "accept-late", "refuse", "close-message", "flap", "pour"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
} // namespace apptest
