// Test entry: a QApplication on the offscreen platform, so no display is needed.
//
// Many tests share one process (tests/CMakeLists.txt groups them by suite), so before each
// test the receive path's process-wide state (SLIP decoder, packet parser, receive buffer)
// is put back to its program-start values: every test sees the receive path of a fresh
// program, whatever ran before it. The dialog's delivery pace is given to the layers at the
// start, as the program's dialog gives it, so that a test of a layer alone sees the same
// pace as one with the dialog, whichever ran first.
#include "app/DeliveryPace.h"
#include "app/QuorvaneDlg.h"
#include "comm/SLIP.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
class FreshReceivePath : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        g_slipDecoder.Reset();
        g_packetParser.Reset();
        g_rxBuffer.Reset();
    }
};
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshReceivePath);
    QApplication app(argc, argv);
    delivery_pace::Apply();
    return RUN_ALL_TESTS();
}
