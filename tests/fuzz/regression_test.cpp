// Replays every input kept for the fuzz targets (fuzz/regressions/<target>/: what the
// fuzzers found; fuzz/seeds/<target>/: the starting corpus) through the targets' entry
// functions, so the plain suite, and its AddressSanitizer run, keep covering them.
#include "app/QuorvaneDlg.h"
#include "fuzz/targets/DialogTarget.h"
#include "fuzz/targets/FuzzCheck.h"
#include "fuzz/targets/PacketTarget.h"
#include "fuzz/targets/PositionTarget.h"
#include "fuzz/targets/ReplyTarget.h"
#include "fuzz/targets/SlipTarget.h"
#include "tests/support/DialogDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {
namespace fs = std::filesystem;

struct KeptInput
{
    std::string path;
    std::vector<std::uint8_t> bytes;
};

std::vector<KeptInput> KeptInputs(const std::string& target)
{
    std::vector<KeptInput> inputs;
    for (const char* kind : {"regressions", "seeds"}) {
        const fs::path dir = fs::path(QUORVANE_FUZZ_DIR) / kind / target;
        if (!fs::is_directory(dir))
            continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with("."))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            inputs.push_back({entry.path().string(), {std::istreambuf_iterator<char>(in), {}}});
        }
    }
    std::ranges::sort(inputs, {}, &KeptInput::path);
    return inputs;
}

// A broken expectation fails the test and the replay goes on with the next check.
void ReportFailure(const char* what, const char* file, int line)
{
    ADD_FAILURE_AT(file, line) << "fuzz check failed: " << what;
}

class FuzzRegression : public ::testing::Test
{
protected:
    FuzzRegression() : m_previous(SetFuzzFailureHandler(ReportFailure)) {}
    ~FuzzRegression() override { SetFuzzFailureHandler(m_previous); }

    // Every kept input of the target through entry; a target without any kept input means
    // the directories were not found.
    template <class Entry> void ReplayAll(const std::string& target, Entry entry)
    {
        const std::vector<KeptInput> inputs = KeptInputs(target);
        ASSERT_FALSE(inputs.empty()) << "no inputs under " << QUORVANE_FUZZ_DIR << " for " << target;
        for (const KeptInput& input : inputs) {
            SCOPED_TRACE(input.path);
            entry(input.bytes.data(), input.bytes.size());
        }
    }

private:
    FuzzFailureHandler m_previous;
};

TEST_F(FuzzRegression, SlipDecoder)
{
    ReplayAll("slip", FuzzSlip);
}

TEST_F(FuzzRegression, PacketParser)
{
    ReplayAll("packet", FuzzPacket);
}

TEST_F(FuzzRegression, ReplyLines)
{
    ReplayAll("reply", FuzzReply);
}

TEST_F(FuzzRegression, TestPacketPosition)
{
    ReplayAll("position", FuzzPosition);
}

TEST_F(FuzzRegression, DialogReceivePath)
{
    testsupport::DialogDriver driver;
    CQuorvaneDlg dlg;
    driver.Run(dlg, [&](QWidget*) {
        ReplayAll("dialog", [&](const std::uint8_t* data, std::size_t size) { FuzzDialog(dlg, data, size); });
        dlg.EndDialog(IDCANCEL);
    });
}
} // namespace
