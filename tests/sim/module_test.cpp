// One simulated module between its PC and the radio, without a terminal: bytes from the PC
// go in through FromPc(), bytes to the PC are collected, and time is stepped by hand.
#if defined(QUORVANE_HAVE_SIM)

#include "sim/Module.h"
#include "sim/Slip.h"
#include "tests/support/sim_support.h"

#include <gtest/gtest.h>
#include <memory>

using namespace sim;
using namespace std::chrono_literals;
using simtest::Bytes;
using simtest::bytes;
using simtest::hex;

namespace {

const Settings kMaster{10, 10, 0, 0, 3, 'N'};
const Settings kSlave{20, 10, 0x81, 0, 3, 'N'};
const Bytes kLed2On{0x02, 0x15, 0x02, 0x02, 0x01, 0x03};

class SimModule : public ::testing::Test
{
protected:
    simtest::TempDir dir;
    TimerQueue::TimePoint now{};
    TimerQueue timers{[this] { return now; }};
    Radio radio{RadioConfig{1ms, 1ms, 0.0, 1}, timers};
    std::vector<std::unique_ptr<Module>> modules;
    std::vector<Bytes> toPc;

    Module& add(const Settings& factory, bool autoAnswer = false, TimerQueue::Duration idleReset = 500ms)
    {
        std::size_t n = modules.size();
        toPc.emplace_back();
        ModuleSetup setup{dir.path() / ("m" + std::to_string(n + 1)), factory, autoAnswer, idleReset};
        modules.push_back(std::make_unique<Module>(n + 1, setup, radio, [this, n](std::span<const std::uint8_t> b) {
            toPc[n].insert(toPc[n].end(), b.begin(), b.end());
        }));
        radio.Attach(*modules.back());
        return *modules.back();
    }
    void pc(std::size_t i, const Bytes& b) { modules[i]->FromPc(b, now); }
    void advance(TimerQueue::Duration d)
    {
        now += d;
        timers.RunDue();
    }
};

} // namespace

TEST_F(SimModule, MasterFrameGoesOutWithItsAddressAndArrivesBareAtASlave)
{
    add(kMaster);
    add(kSlave);
    add(Settings{30, 10, 0, 0, 3, 'N'});
    pc(0, SlipEncode(MakeAddressedFrame(0x00, 20, kLed2On)));
    advance(5ms);
    EXPECT_EQ(hex(toPc[1]), hex(kLed2On));
    EXPECT_TRUE(toPc[2].empty());
    EXPECT_EQ(modules[0]->Counters().sent, 1u);
    EXPECT_EQ(modules[1]->Counters().received, 1u);
    EXPECT_EQ(modules[2]->Counters().received, 0u);
}

TEST_F(SimModule, SlavePacketGoesToItsStoredDaAndArrivesAsSlipFrameWithSenderId)
{
    add(kMaster);
    add(kSlave);
    // A text payload holding C0 and DB: the frame to the master's PC must be stuffed.
    Bytes text = MakePacket(kPktText, Bytes{'A', 0xC0, 0xDB, '\r', '\n'});
    pc(1, text);
    advance(5ms); // RP 0x81: one hop
    EXPECT_EQ(hex(toPc[0]), "C0 81 14 02 16 05 41 DB DC DB DD 0D 0A 03 C0");
}

TEST_F(SimModule, FramesWithoutOneWholePacketAreDropped)
{
    add(kMaster);
    add(kSlave);
    for (const Bytes& frame : {Bytes{0x00, 0x14, 0x02, 0x15, 0x02, 0x01},                // too short
                               Bytes{0x00, 0x14, 0x02, 0x15, 0x02, 0x01, 0x01, 0x00},    // no ETX
                               Bytes{0x00, 0x14, 0x02, 0x15, 0x03, 0x01, 0x01, 0x03},    // length wrong
                               Bytes{0x00, 0x14, 0x55, 0x15, 0x02, 0x01, 0x01, 0x03}}) { // no STX
        pc(0, SlipEncode(frame));
    }
    advance(10ms);
    EXPECT_TRUE(toPc[1].empty());
    EXPECT_EQ(modules[0]->Counters().dropped, 4u);
    EXPECT_EQ(modules[0]->Counters().sent, 0u);
}

TEST_F(SimModule, SettingLineChangesTheRoleAtOnce)
{
    add(kMaster);
    Module& m = add(kSlave);
    pc(1, bytes("$ID010\r"));
    EXPECT_EQ(simtest::text(toPc[1]), "%ID010\r");
    EXPECT_EQ(m.GetRole(), Role::Master);
    EXPECT_EQ(m.GetEeprom().GetSettings().id, 10);
    // Now it speaks SLIP: a bare packet is dropped, a frame goes out.
    pc(1, kLed2On);
    EXPECT_EQ(m.Counters().sent, 0u);
    pc(1, SlipEncode(MakeAddressedFrame(0, 255, kLed2On)));
    EXPECT_EQ(m.Counters().sent, 1u);
}

TEST_F(SimModule, EchoStationAnswersTheSenderButNeverAnEcho)
{
    add(kMaster, true);
    add(kSlave, true);
    pc(0, SlipEncode(MakeAddressedFrame(0x00, 255, kLed2On)));
    advance(1ms); // slave hears it and echoes with its RP 0x81 (one hop)
    advance(2ms); // the master hears the echo and does not answer it
    advance(100ms);
    EXPECT_EQ(hex(toPc[1]), hex(kLed2On));
    EXPECT_EQ(hex(toPc[0]), hex(SlipEncode(MakeAddressedFrame(0x81, 20, kLed2On))));
    EXPECT_EQ(modules[0]->Counters().sent, 1u);
    EXPECT_EQ(modules[1]->Counters().sent, 1u);
}

TEST_F(SimModule, StalledPacketIsDroppedAfterTheIdleTime)
{
    add(kSlave, false, 20ms);
    pc(0, Bytes{0x02, 0x16, 0x10}); // 16 payload bytes announced, none sent
    now += 19ms;
    pc(0, bytes("$?\r")); // still inside the packet
    EXPECT_TRUE(toPc[0].empty());
    now += 20ms;
    pc(0, bytes("$?\r"));
    EXPECT_EQ(simtest::text(toPc[0]), "%ID020\r%DA010\r%RP129\r%CH00\r%SP4N\r");
}

// A PC that closes the port in the middle of a packet leaves nothing for the next one, even
// when that one writes at once.
TEST_F(SimModule, PacketLeftHalfWrittenByAPcThatClosedIsDropped)
{
    add(kSlave);
    pc(0, Bytes{0x02, 0x16, 0x10});
    modules[0]->PcGone();
    pc(0, bytes("$?\r"));
    EXPECT_EQ(simtest::text(toPc[0]), "%ID020\r%DA010\r%RP129\r%CH00\r%SP4N\r");
}

#endif
