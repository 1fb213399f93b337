// The transmit test's pauses on the real clock, as a traffic recording of the dialog stamps
// them: each pause between two test packets is at least the interval drawn for it. The
// expected packets and intervals come from a copy of the dialog's random source, taken before
// the test starts, so the test does not depend on what ran before it in the process.
#if defined(QUORVANE_HAVE_SIM)

#include "tests/support/MainDialogFixture.h"

#include "app/CaptureHooks.h"
#include "capture/Pcapng.h"
#include "protocol/TestRandom.h"
#include "tests/support/sim_support.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace apptest {
namespace {
// Enough pauses that a timer allowed to fire up to 5 % early (Qt's coarse timers) shows it.
constexpr int kPauses = 16;

class AppTxTestTimingThreaded : public MainDialogTest
{
protected:
    ~AppTxTestTimingThreaded() override { SetCaptureFileChooser(nullptr); }

    // The window menu's recording entry, the file question answered with path.
    void ToggleRecording(const std::string& path)
    {
        SetCaptureFileChooser([path](CWnd&, const std::string&) { return path; });
        SendMessageA(dlg.m_hWnd, WM_SYSCOMMAND, IDM_CAPTURE, 0);
    }

    simtest::TempDir m_dir;
};

std::vector<capture::Packet> Outbound(const capture::CaptureFile& file)
{
    std::vector<capture::Packet> out;
    for (const capture::Packet& p : file.packets)
        if (p.direction == capture::Direction::Outbound)
            out.push_back(p);
    return out;
}

// Master mode without repeaters: the shortest pauses (50 to 1600 ms), so the test is short.
TEST_F(AppTxTestTimingThreaded, RecordedPausesAreNeverShorterThanDrawn)
{
    const std::string path = (m_dir.path() / "tx-test.pcapng").string();
    protocol::CTestRandom random;
    Run([&] {
        OpenPort();
        SetMaster(true);
        ASSERT_EQ(dlg.m_nRpFlags, 0);
        random = g_testRandom;
        ToggleRecording(path);
        ASSERT_TRUE(CaptureRunning());
        Click(IDC_TX_TEST);
        EXPECT_TRUE(WaitFor([&] { return dlg.m_nTxCount > kPauses; })) << dlg.m_nTxCount;
        Click(IDC_TX_TEST);
        ToggleRecording(path);
        EXPECT_TRUE(WaitFor([&] { return !CaptureRunning(); }));
    });

    // The file is finished by the recorder's own thread.
    std::vector<capture::Packet> sent;
    EXPECT_TRUE(WaitFor([&] {
        const capture::CaptureFile file = capture::ReadPcapng(path);
        sent = Outbound(file);
        return file.error.empty() && sent.size() > kPauses;
    })) << sent.size();
    ASSERT_GT(sent.size(), static_cast<std::size_t>(kPauses));

    std::vector<double> lateMs;
    for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
        SCOPED_TRACE("test packet " + std::to_string(i));
        const auto payload = protocol::DrawTestPayload(random);
        const protocol::PacketLine line = protocol::PacketLineOf(protocol::BuildTestFrame(0, 255, payload), true);
        ASSERT_EQ(sent[i].data, Bytes(line.View().begin(), line.View().end()));
        const int drawnMs = protocol::TestInterval(random.Draw(), true, 0);
        const double pauseMs = static_cast<double>(sent[i + 1].timestampUs - sent[i].timestampUs) / 1000.0;
        // The timer starts after the packet is written and stamped, and a precise timer never
        // fires early; 1 ms for the clocks' rounding.
        EXPECT_GE(pauseMs, drawnMs - 1.0) << "drawn " << drawnMs << " ms";
        lateMs.push_back(pauseMs - drawnMs);
    }
    // How late the pauses came is the machine's load, not the program's: recorded for whoever
    // looks, never asserted (a loaded or sanitized run may be late by any amount).
    std::nth_element(lateMs.begin(), lateMs.begin() + static_cast<std::ptrdiff_t>(lateMs.size() / 2), lateMs.end());
    RecordProperty("median_lateness_ms", std::to_string(lateMs[lateMs.size() / 2]));
}
} // namespace
} // namespace apptest

#endif
