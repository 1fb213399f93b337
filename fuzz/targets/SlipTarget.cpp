#include "fuzz/targets/SlipTarget.h"

#include "comm/SLIP.h"
#include "fuzz/targets/FuzzApplication.h"
#include "fuzz/targets/FuzzCheck.h"
#include "fuzz/targets/SlipModel.h"
#include "platform/Message.h"

#include <algorithm>
#include <vector>

namespace {
// The decoder's owner: keeps a copy of every frame it is handed.
class FrameRecorder : public CMessageTarget
{
public:
    FrameRecorder() : m_hWnd(AfxRegisterWindow(this)) {}
    ~FrameRecorder() override { AfxUnregisterWindow(m_hWnd); }
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        FUZZ_CHECK(message == WM_SLIP_FRAME);
        FUZZ_CHECK(reinterpret_cast<const BYTE*>(lParam) == g_slipBuf.data());
        FUZZ_CHECK(wParam >= 1 && wParam <= g_slipBuf.size());
        // The state has moved on before the owner is called.
        FUZZ_CHECK(g_nSlipState == SLIP_DONE);
        const auto* bytes = reinterpret_cast<const BYTE*>(lParam);
        frames.emplace_back(bytes, bytes + std::min<WPARAM>(wParam, g_slipBuf.size()));
        return 0;
    }

    HWND Handle() const { return m_hWnd; }

    std::vector<std::vector<BYTE>> frames;

private:
    HWND m_hWnd;
};

struct Decoder
{
    FrameRecorder owner;
    CSLIP port;
};
} // namespace

int FuzzSlip(const std::uint8_t* data, std::size_t size)
{
    EnsureFuzzApplication();
    static Decoder decoder;
    decoder.port.m_hOwner = decoder.owner.Handle();

    // Each input starts where the program starts.
    g_nSlipState = SLIP_HUNT;
    g_bSlipEsc = 0;
    g_nSlipLen = 0;
    g_slipBuf.fill(0);

    SlipModel model;
    for (std::size_t i = 0; i < size; ++i) {
        decoder.owner.frames.clear();
        const int result = decoder.port.DecodeByte(data[i]);
        const auto expected = model.Step(data[i]);

        FUZZ_CHECK(g_nSlipState >= SLIP_HUNT && g_nSlipState <= SLIP_DONE);
        FUZZ_CHECK(!g_bSlipEsc || g_nSlipState == SLIP_DATA);
        FUZZ_CHECK(g_nSlipLen >= 0 && g_nSlipLen <= static_cast<int>(g_slipBuf.size()));
        FUZZ_CHECK(g_nSlipState == model.state());
        FUZZ_CHECK((g_bSlipEsc != 0) == model.escape());
        FUZZ_CHECK(g_nSlipLen == static_cast<int>(model.held().size()));
        FUZZ_CHECK(std::equal(model.held().begin(), model.held().end(), g_slipBuf.begin()));

        if (!expected) {
            FUZZ_CHECK(result == 0);
            FUZZ_CHECK(decoder.owner.frames.empty());
            continue;
        }
        FUZZ_CHECK(expected->size() >= 1 && expected->size() <= 128);
        FUZZ_CHECK(result == static_cast<int>(expected->size()));
        FUZZ_CHECK(decoder.owner.frames.size() == 1);
        if (decoder.owner.frames.size() == 1)
            FUZZ_CHECK(std::ranges::equal(decoder.owner.frames[0], *expected));
    }
    return 0;
}
