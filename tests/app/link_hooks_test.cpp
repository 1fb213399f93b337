// The dialog's hooks into the link statistics, in Slave mode over a pseudo-terminal: the
// transmit test's packet counts as sent, its echo as received with a round trip, and test
// packets of a far sender are identified by position among the other packets.
#include "app/LinkHooks.h"
#include "tests/support/MainDialogFixture.h"

namespace apptest {
namespace {
using LinkDialogThreaded = MainDialogTest;

Bytes PacketAt(std::uint32_t position)
{
    const linkstats::TestPacketBytes packet = linkstats::MakeTestPacket(linkstats::TestPayloadAt(position));
    return Bytes(packet.begin(), packet.end());
}

TEST_F(LinkDialogThreaded, SlaveModeFollowsSentAndReceivedTestPackets)
{
    TheLinkMonitor().Reset();
    Run([&] {
        OpenPort();
        ASSERT_EQ(dlg.m_nMode, MODE_SLAVE);

        // One tick: the first test packet goes out bare and is counted as sent.
        Tick();
        dlg.KillTimer(TIMER_TX_TEST);
        const Bytes sent = Wire(linkstats::kLinkTestPacketBytes);
        EXPECT_EQ(sent, PacketAt(0));
        EXPECT_EQ(TheLinkMonitor().Figures(LinkClockMs()).echo.sent, 1u);

        // The far end sends it back, then packets of its own test among other traffic:
        // positions 1, 3, 3 again, an LED packet and position 4 with a damaged byte.
        Bytes damaged = PacketAt(4);
        damaged[10] ^= 0x01;
        const Bytes led = {0x02, 0x15, 0x02, 0x01, 0x01, 0x03};
        Bytes stream;
        for (const Bytes& part : {sent, PacketAt(1), PacketAt(3), PacketAt(3), led, damaged})
            stream.insert(stream.end(), part.begin(), part.end());
        FarEndSends(stream, [&] { return dlg.m_nRxCount == 6; });

        const linkstats::LinkFigures f = TheLinkMonitor().Figures(LinkClockMs());
        EXPECT_EQ(f.echo.received, 1u);
        EXPECT_EQ(f.echo.rtt.count, 1u);
        EXPECT_EQ(f.receiver.received, 3u);
        EXPECT_EQ(f.receiver.lost, 1u);
        EXPECT_EQ(f.receiver.duplicates, 1u);
        EXPECT_EQ(f.receiver.corrupted, 1u);
        EXPECT_EQ(f.receiver.lastSeq, 3u);
        // The dialog itself counts every packet, as before.
        EXPECT_EQ(Text(IDC_RX_COUNT), "6");
    });
}
} // namespace
} // namespace apptest
