// The simulator end to end: its loop runs on its own thread, and the tests talk to the
// modules as the tool does, through the PC-side terminals.
#if defined(QUORVANE_HAVE_SIM)

#include "sim/Simulator.h"
#include "sim/Slip.h"
#include "tests/support/sim_support.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <termios.h>
#include <unistd.h>

using namespace sim;
using namespace std::chrono_literals;
using simtest::Bytes;
using simtest::bytes;
using simtest::hex;
using simtest::PcPort;
using simtest::waitFor;

namespace {

const Settings kMaster{10, 10, 0, 0, 3, 'N'};
const Settings kSlave20{20, 10, 0x81, 3, 0, 'O'};
const Settings kSlave30{30, 10, 0, 0, 3, 'N'};
const Bytes kLed2On{0x02, 0x15, 0x02, 0x02, 0x01, 0x03};

Bytes frame(std::uint8_t rp, std::uint8_t da, const Bytes& packet)
{
    return SlipEncode(MakeAddressedFrame(rp, da, packet));
}

class SimulatorThreaded : public ::testing::Test
{
protected:
    simtest::TempDir dir;
    std::unique_ptr<Simulator> sim;

    SimulatorConfig config(std::vector<ModuleConfig> modules)
    {
        SimulatorConfig c;
        c.stateDir = dir.path();
        c.modules = std::move(modules);
        c.radio = RadioConfig{1ms, 1ms, 0.0, 1};
        c.reopenPoll = 2ms;
        return c;
    }
    void run(SimulatorConfig c)
    {
        sim = std::make_unique<Simulator>(std::move(c));
        sim->Start();
    }
    // Opens module i's PC side and makes sure the simulator has seen it open.
    std::unique_ptr<PcPort> open(std::size_t i)
    {
        auto port = std::make_unique<PcPort>(sim->SlavePath(i));
        EXPECT_TRUE(port->isOpen()) << sim->SlavePath(i);
        EXPECT_TRUE(port->sync()) << "module " << i + 1 << " does not answer";
        return port;
    }
};

} // namespace

TEST_F(SimulatorThreaded, ReadRequestIsAnsweredWithFiveReplyLinesInBothRoles)
{
    run(config({{kMaster}, {kSlave20}}));
    auto master = open(0);
    auto slave = open(1);
    master->write("$?\r");
    EXPECT_EQ(simtest::text(master->read(33)), "%ID010\r%DA010\r%RP000\r%CH00\r%SP4N\r");
    slave->write("$?\r\n"); // a trailing LF is ignored
    EXPECT_EQ(simtest::text(slave->read(33)), "%ID020\r%DA010\r%RP129\r%CH03\r%SP1O\r");
}

TEST_F(SimulatorThreaded, SetLinesAreConfirmedStoredAndSurviveARestart)
{
    run(config({{kSlave20}}));
    auto pc = open(0);
    // What the tool's "Write" sends, one line per write.
    const std::pair<const char*, const char*> lines[] = {
        {"$ID042\r", "%ID042\r"}, {"$DA042\r", "%DA042\r"}, {"$RP129\r", "%RP129\r"},
        {"$CH15\r", "%CH15\r"},   {"$SP6E\r", "%SP6E\r"},
    };
    for (auto [line, reply] : lines) {
        pc->write(line);
        EXPECT_EQ(simtest::text(pc->read(std::strlen(reply))), reply) << line;
    }
    const Settings stored{42, 42, 129, 15, 5, 'E'};
    EXPECT_EQ(sim->GetSettings(0), stored);

    pc.reset();
    sim.reset();
    run(config({{kSlave20}}));
    EXPECT_EQ(sim->GetEeprom(0).GetSource(), Eeprom::Source::File);
    EXPECT_EQ(sim->GetSettings(0), stored);
    pc = std::make_unique<PcPort>(sim->SlavePath(0));
    pc->write("$?\r");
    EXPECT_EQ(simtest::text(pc->read(33)), "%ID042\r%DA042\r%RP129\r%CH15\r%SP6E\r");
}

TEST_F(SimulatorThreaded, InvalidSetLinesChangeNothing)
{
    run(config({{kMaster}}));
    auto pc = open(0);
    pc->write("$ID256\r$CH20\r$SP7N\r$SP4X\r$DA1x0\r$?\r");
    EXPECT_EQ(simtest::text(pc->read(33)), "%ID010\r%DA010\r%RP000\r%CH00\r%SP4N\r");
    EXPECT_EQ(sim->GetSettings(0), kMaster);
}

TEST(Simulator, CorruptEepromFileGivesFactoryValuesAndAWarning)
{
    simtest::TempDir dir;
    std::ofstream(EepromFileFor(dir.path(), 1)) << "ID=10\nDA=\x07\n";
    SimulatorConfig c;
    c.stateDir = dir.path();
    c.modules = {{kSlave20}};
    testing::internal::CaptureStderr();
    Simulator sim(c);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sim.GetSettings(0), kSlave20);
    EXPECT_EQ(sim.GetEeprom(0).GetSource(), Eeprom::Source::FactoryCorrupt);
    EXPECT_NE(err.find("corrupt"), std::string::npos) << err;
}

TEST_F(SimulatorThreaded, FrameFromMasterArrivesBareAtTheAddressedModuleOnly)
{
    run(config({{kMaster}, {kSlave20}, {kSlave30}}));
    auto master = open(0);
    auto m20 = open(1);
    auto m30 = open(2);
    master->write(frame(0x00, 20, kLed2On));
    EXPECT_EQ(hex(m20->read(kLed2On.size())), hex(kLed2On));
    EXPECT_EQ(sim->PacketsSent(0), 1u);
    EXPECT_EQ(sim->PacketsReceived(1), 1u);
    EXPECT_EQ(sim->PacketsReceived(2), 0u);
    EXPECT_TRUE(m30->readFor(20ms).empty());
}

TEST_F(SimulatorThreaded, PacketFromSlaveArrivesAsSlipFrameWithTheSenderAtTheMaster)
{
    run(config({{kMaster}, {kSlave20}}));
    auto master = open(0);
    auto slave = open(1);
    Bytes text = MakePacket(kPktText, Bytes{'H', 'I', 0xC0, '\r', '\n'});
    slave->write(text);
    Bytes expected = frame(0x81, 20, text); // the slave's stored RP flags and its ID
    EXPECT_EQ(hex(master->read(expected.size())), hex(expected));
}

TEST_F(SimulatorThreaded, BroadcastReachesEveryOtherModule)
{
    run(config({{kMaster}, {kSlave20}, {kSlave30}}));
    auto master = open(0);
    auto m20 = open(1);
    auto m30 = open(2);
    master->write(frame(0x00, kBroadcast, kLed2On));
    EXPECT_EQ(hex(m20->read(kLed2On.size())), hex(kLed2On));
    EXPECT_EQ(hex(m30->read(kLed2On.size())), hex(kLed2On));
    EXPECT_EQ(sim->PacketsReceived(0), 0u);
    EXPECT_TRUE(master->readFor(20ms).empty());
}

TEST_F(SimulatorThreaded, PacketWithMoreRepeatersArrivesLater)
{
    auto c = config({{kMaster}, {kSlave20}});
    c.radio.perHopDelay = 30ms;
    run(c);
    auto master = open(0);
    auto slave = open(1);
    Bytes viaTwo = MakePacket(kPktText, bytes("A\r\n"));
    Bytes direct = MakePacket(kPktText, bytes("B\r\n"));
    Bytes both = frame(0x03, 20, viaTwo);
    Bytes second = frame(0x80, 20, direct); // D/U alone is no hop
    both.insert(both.end(), second.begin(), second.end());
    master->write(both);
    Bytes expected = direct;
    expected.insert(expected.end(), viaTwo.begin(), viaTwo.end());
    EXPECT_EQ(hex(slave->read(expected.size())), hex(expected));
}

TEST_F(SimulatorThreaded, LossRateOneDropsEverything)
{
    auto c = config({{kMaster}, {kSlave20, true}, {kSlave30}});
    c.radio.lossRate = 1.0;
    run(c);
    auto master = open(0);
    auto m20 = open(1);
    auto m30 = open(2);
    for (int i = 0; i < 10; ++i) {
        master->write(frame(0x00, kBroadcast, kLed2On));
    }
    m20->write(kLed2On);
    EXPECT_TRUE(waitFor([&] { return sim->PacketsLost() == 21; })) << sim->PacketsLost();
    EXPECT_EQ(sim->PacketsReceived(0) + sim->PacketsReceived(1) + sim->PacketsReceived(2), 0u);
    EXPECT_TRUE(master->readFor(20ms).empty());
    EXPECT_TRUE(m20->readFor(1ms).empty());
    EXPECT_TRUE(m30->readFor(1ms).empty());
}

TEST_F(SimulatorThreaded, GarbageFromThePcIsDroppedAndTheModuleStillAnswers)
{
    run(config({{kMaster}, {kSlave30}}));
    std::mt19937 rng(11);
    auto random = [&](std::size_t n) {
        Bytes b(n);
        for (auto& v : b) {
            v = static_cast<std::uint8_t>(rng());
        }
        return b;
    };
    Bytes allValues(256);
    for (int v = 0; v < 256; ++v) {
        allValues[v] = static_cast<std::uint8_t>(v);
    }
    const std::vector<std::pair<std::string, Bytes>> garbage = {
        {"random", random(4096)},
        {"big random burst", random(64 * 1024)},
        {"every byte value", allValues},
        {"over-long line", bytes("$" + std::string(300, 'x'))},
        {"lines of dollars", bytes("$$$$\r$\r$$?\r\r\n\n")},
        {"run of END", Bytes(1000, 0xC0)},
        {"bad escapes", Bytes{0xC0, 0xDB, 0x41, 0xC0, 0xDB, 0xDB, 0xDB, 0xC0, 0xDB}},
        {"frame too long",
         [] {
             Bytes b(200, 0x41);
             b.front() = 0xC0;
             b.back() = 0xC0;
             return b;
         }()},
        {"frame without packet", frame(0, 20, Bytes{0x41, 0x42})},
        {"packet with wrong ETX", Bytes{0x02, 0x15, 0x02, 0x01, 0x01, 0x99}},
        {"packet cut short", Bytes{0x02, 0x16, 0xFF, 0x41}},
        {"NULs", Bytes(500, 0x00)},
    };
    // Filler that ends any packet, frame or line still under way, then a CR.
    Bytes resync(260, 0x00);
    resync.push_back('\r');
    const Settings* settings[] = {&kMaster, &kSlave30};
    for (std::size_t m = 0; m < 2; ++m) {
        auto pc = open(m);
        auto expected =
            bytes(m == 0 ? "%ID010\r%DA010\r%RP000\r%CH00\r%SP4N\r" : "%ID030\r%DA010\r%RP000\r%CH00\r%SP4N\r");
        for (const auto& [name, bad] : garbage) {
            pc->write(bad);
            pc->write(resync);
            pc->write("$?\r");
            Bytes got = pc->readUntilEnd(expected);
            ASSERT_TRUE(got.size() >= expected.size() && std::equal(expected.rbegin(), expected.rend(), got.rbegin()))
                << "module " << m + 1 << " after " << name << ": " << hex(got);
        }
        EXPECT_EQ(sim->GetSettings(m), *settings[m]);
    }
}

TEST_F(SimulatorThreaded, EchoStationSendsEveryPacketBackToTheSender)
{
    run(config({{kMaster}, {Settings{20, 10, 0, 0, 3, 'N'}, true}}));
    auto master = open(0);
    Bytes test(20);
    std::iota(test.begin(), test.end(), std::uint8_t{0xC0}); // includes C0 and DB
    const Bytes packets[] = {kLed2On, MakePacket(kPktText, bytes("HELLO\r\n")), MakePacket(kPktTest, test)};
    Bytes expected;
    for (const Bytes& p : packets) {
        master->write(frame(0x00, kBroadcast, p));
        Bytes echo = frame(0x00, 20, p);
        expected.insert(expected.end(), echo.begin(), echo.end());
    }
    EXPECT_EQ(hex(master->read(expected.size())), hex(expected));
    EXPECT_EQ(sim->PacketsSent(1), 3u);
    EXPECT_EQ(sim->PacketsReceived(0), 3u);
}

// What arrives for a port that nobody has open is dropped, also for a PC that opens it the
// moment the module's count shows the packet: round 0's PC opens it from the log (on the
// loop's thread) at the first line after the count moved, or after the wait when no line
// follows.
TEST_F(SimulatorThreaded, ClosedPortCanBeReopenedAndHoldsNothingStale)
{
    struct OpenOnCount
    {
        std::mutex mutex;
        Simulator* sim = nullptr; // set while round 0's PC may open
        std::unique_ptr<PcPort> pc;
    };
    auto hook = std::make_shared<OpenOnCount>();
    auto c = config({{kMaster}, {kSlave20}});
    c.log = [hook](const std::string&) {
        std::lock_guard lock(hook->mutex);
        if (hook->sim && !hook->pc && hook->sim->PacketsReceived(1) == 1) {
            hook->pc = std::make_unique<PcPort>(hook->sim->SlavePath(1));
        }
    };
    run(c);
    auto master = open(0);
    auto slave = open(1);
    slave->close();
    hook->mutex.lock();
    hook->sim = sim.get();
    hook->mutex.unlock();
    master->write(frame(0x00, 20, kLed2On)); // arrives while nobody has the slave's port open
    ASSERT_TRUE(waitFor([&] { return sim->PacketsReceived(1) == 1; }));
    {
        std::lock_guard lock(hook->mutex);
        hook->sim = nullptr;
        slave = hook->pc ? std::move(hook->pc) : std::make_unique<PcPort>(sim->SlavePath(1));
    }
    for (int round = 0; round < 3; ++round) {
        if (round > 0) {
            slave = std::make_unique<PcPort>(sim->SlavePath(1));
        }
        slave->write("$?\r");
        EXPECT_EQ(simtest::text(slave->read(33)), "%ID020\r%DA010\r%RP129\r%CH03\r%SP1O\r") << "round " << round;
        slave->close();
    }
}

// A PC that writes and closes the port just before a packet for it arrives counts as there
// until the module has read its last bytes, so the packet goes into the pair after the
// close. It is taken out again before the count moves: the next PC, which opens the port
// as soon as the count shows the packet (from the log line of the echo that follows the
// count), reads only its own answer.
TEST_F(SimulatorThreaded, BytesForAPcThatClosedAreNotLeftForTheNextOne)
{
    struct CloseThenOpen
    {
        std::mutex mutex;
        Simulator* sim = nullptr;
        std::unique_ptr<PcPort> gone; // writes and closes when the packet arrives
        std::unique_ptr<PcPort> next; // opens once the count shows the packet
    };
    auto hook = std::make_shared<CloseThenOpen>();
    auto c = config({{kMaster}, {kSlave20, true}});
    c.log = [hook](const std::string& line) {
        std::lock_guard lock(hook->mutex);
        if (!hook->sim) {
            return;
        }
        if (hook->gone && line.find("module 2 (ID 20): receives") != std::string::npos) {
            hook->gone->write("\r");
            hook->gone.reset();
        } else if (!hook->gone && !hook->next && hook->sim->PacketsReceived(1) == 1) {
            hook->next = std::make_unique<PcPort>(hook->sim->SlavePath(1));
        }
    };
    run(c);
    auto master = open(0);
    auto gone = open(1);
    {
        std::lock_guard lock(hook->mutex);
        hook->gone = std::move(gone);
        hook->sim = sim.get();
    }
    master->write(frame(0x00, 20, kLed2On));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(hook->mutex);
        return hook->next != nullptr;
    })) << "received "
        << sim->PacketsReceived(1);
    std::unique_ptr<PcPort> next;
    {
        std::lock_guard lock(hook->mutex);
        hook->sim = nullptr;
        next = std::move(hook->next);
    }
    next->write("$?\r");
    EXPECT_EQ(simtest::text(next->read(33)), "%ID020\r%DA010\r%RP129\r%CH03\r%SP1O\r");
}

// A PC that closes the port right after writing (a script, a command-line tool that ends):
// whichever look finds it gone (the read of its last bytes, the write of an answer, a radio
// delivery), the port is watched again and the next PC is served. The log, called on the
// loop's thread, lets the PC close at the exact moment a case needs.
TEST_F(SimulatorThreaded, QuickOpenWriteCloseCyclesNeverLeaveAModuleDeaf)
{
    struct CloseOnLog
    {
        std::mutex mutex;
        PcPort* pc = nullptr;
        std::string marker;
    };
    auto hook = std::make_shared<CloseOnLog>();
    auto c = config({{kMaster}, {Settings{20, 10, 0, 0, 3, 'N'}, true}});
    c.log = [hook](const std::string& line) {
        std::lock_guard lock(hook->mutex);
        if (hook->pc && line.find(hook->marker) != std::string::npos) {
            hook->pc->close();
            hook->pc = nullptr;
        }
    };
    run(c);
    struct Case
    {
        const char* name;
        Bytes request;
        const char* closeAt; // the log line at which the PC closes; none: at once after writing
        int cycles;
    };
    const Case cases[] = {
        // Closed between the read of the line and the write of its answer.
        {"setting line answered after the close", bytes("$DA010\r"), "module 1 (ID 10): stored", 3},
        // Closed before the echo of its packet is handed over.
        {"echo delivered after the close", frame(0x00, 20, kLed2On), "module 1 (ID 10): receives", 3},
        // Whatever look comes first.
        {"setting request, closed at once", bytes("$?\r"), nullptr, 200},
    };
    for (const Case& k : cases) {
        for (int cycle = 0; cycle < k.cycles; ++cycle) {
            PcPort pc(sim->SlavePath(0));
            {
                // The write goes under the hook's lock: the loop may read the request and log
                // the line that closes this PC before write() has returned, and that close
                // would race with the write on its descriptor. The request is a few bytes, so
                // the write never waits for the loop.
                std::lock_guard lock(hook->mutex);
                if (k.closeAt) {
                    hook->pc = &pc;
                    hook->marker = k.closeAt;
                }
                pc.write(k.request);
            }
            if (k.closeAt && !waitFor([&] {
                    std::lock_guard lock(hook->mutex);
                    return hook->pc == nullptr;
                })) {
                std::lock_guard lock(hook->mutex);
                hook->pc = nullptr;
                ADD_FAILURE() << k.name << ", cycle " << cycle << ": no log line " << k.closeAt;
                break;
            }
        }
        // Requests that closed PCs left unread may be answered first: deaf is no answer at all.
        PcPort next(sim->SlavePath(0));
        next.write("$?\r");
        const Bytes reply = bytes("%ID010\r%DA010\r%RP000\r%CH00\r%SP4N\r");
        const Bytes got = next.readUntilEnd(reply);
        EXPECT_TRUE(got.size() >= reply.size() && std::equal(reply.rbegin(), reply.rend(), got.rbegin()))
            << "module 1 is deaf after: " << k.name << "; got " << simtest::text(got);
    }
}

// A PC that opens the port, writes and closes it between two looks of the watch (a script's
// echo into the port) is heard at once, not by the next PC to open it: its frame goes on the
// air and its setting line is stored.
TEST_F(SimulatorThreaded, APcGoneBeforeTheWatchLookedIsHeard)
{
    auto c = config({{kMaster}, {kSlave20}});
    c.reopenPoll = 200ms; // far longer than an open, a write and a close
    run(c);
    Bytes request = frame(0x00, 20, kLed2On);
    const Bytes line = bytes("$DA020\r");
    request.insert(request.end(), line.begin(), line.end());
    PcPort(sim->SlavePath(0)).write(request);
    EXPECT_TRUE(waitFor([&] { return sim->PacketsReceived(1) == 1 && sim->GetSettings(0).da == 20; }))
        << "received " << sim->PacketsReceived(1) << ", DA " << int(sim->GetSettings(0).da);
    auto next = open(0); // and the next PC is served, with nothing of the gone one's answers
    next->write("$?\r");
    EXPECT_EQ(simtest::text(next->read(33)), "%ID010\r%DA020\r%RP000\r%CH00\r%SP4N\r");
}

TEST_F(SimulatorThreaded, PcSideIsRawBeforeTheToolSetsItsLine)
{
    run(config({{kMaster}}));
    // Opened without any line settings of our own: a cooked terminal would turn the replies'
    // CR into LF and echo them back to the module.
    int fd = ::open(sim->SlavePath(0).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(tio.c_iflag & ICRNL, 0u);
    ::close(fd);
    auto pc = open(0);
    pc->write("$?\r");
    EXPECT_EQ(simtest::text(pc->read(33)), "%ID010\r%DA010\r%RP000\r%CH00\r%SP4N\r");
    EXPECT_TRUE(pc->readFor(20ms).empty());
}

// A PC that asks much and reads late gets every answer: the module's output waits for it
// instead of being dropped when the terminal is full.
TEST_F(SimulatorThreaded, APcThatReadsLateGetsEveryAnswer)
{
    run(config({{kMaster}}));
    auto master = open(0);
    const std::string reply = "%ID010\r%DA010\r%RP000\r%CH00\r%SP4N\r";
    constexpr std::uint64_t kRequests = 1500; // answers far beyond what the terminal holds
    std::string requests;
    std::string replies;
    for (std::uint64_t k = 0; k < kRequests; ++k) {
        requests += "$?\r";
        replies += reply;
    }
    const std::uint64_t before = sim->SettingLinesAnswered(0);
    master->write(requests);
    ASSERT_TRUE(waitFor([&] { return sim->SettingLinesAnswered(0) == before + kRequests; }, 20s));
    const std::string got = simtest::text(master->read(replies.size(), 20s));
    EXPECT_EQ(got.size(), replies.size());
    EXPECT_TRUE(got == replies);
    EXPECT_TRUE(master->readFor(20ms).empty());
}

#endif
