/*
 * Computes the payload of any stream position directly, and builds and checks the 24-byte packets
 * that carry it. TestPayloadAt jumps the generator to the packet's first draw, then draws the
 * bytes one by one. CheckTestPacket and MakeTestPacket share one layout and checksum rule, so a
 * packet made here checks as Sound.
 */
#include "link/TestSequence.h"

namespace linkstats {

namespace {
constexpr std::uint32_t kMul = 214013u;
constexpr std::uint32_t kAdd = 2531011u;
} // namespace

std::uint32_t GeneratorStateAfter(std::uint64_t draws)
{
    // Composes the affine step x -> a*x + c with itself by squaring (all modulo 2^32).
    std::uint32_t accMul = 1, accAdd = 0;
    std::uint32_t curMul = kMul, curAdd = kAdd;
    while (draws != 0) {
        if ((draws & 1u) != 0) {
            accMul *= curMul;
            // The accumulated step runs first and the current power second; for 5 draws that is
            // one step, then four.
            accAdd = accAdd * curMul + curAdd;
        }
        // Two steps give a*a*x + (a + 1)*c, so the addend must be updated while curMul still holds
        // a.
        curAdd = (curMul + 1u) * curAdd;
        curMul *= curMul;
        draws >>= 1;
    }
    // Applied to the seed, 1.
    return accMul + accAdd;
}

TestPayload TestPayloadAt(std::uint64_t position)
{
    std::uint32_t state = GeneratorStateAfter(position * kDrawsPerTick);
    TestPayload payload{};
    for (auto& b : payload)
        b = static_cast<std::uint8_t>(GeneratorDraw(state) & 0xFF);
    return payload;
}

TestPacketCheck CheckTestPacket(std::span<const std::uint8_t> packet)
{
    TestPacketCheck check;
    // The size test guards the read of the type byte; a packet of another type stays NotTest,
    // whatever its length.
    if (packet.size() < 2 || packet[1] != 0x20)
        return check;
    if (packet.size() != kLinkTestPacketBytes || packet[0] != 0x02 || packet[2] != 0x14 || packet[23] != 0x03) {
        check.kind = TestPacketKind::Malformed;
        return check;
    }
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i <= 21; ++i)
        sum = static_cast<std::uint8_t>(sum + packet[i]);
    for (std::size_t i = 0; i < check.payload.size(); ++i)
        check.payload[i] = packet[3 + i];
    // The payload is filled in even for BadChecksum, so callers must look at kind first.
    check.kind = sum == packet[22] ? TestPacketKind::Sound : TestPacketKind::BadChecksum;
    return check;
}

TestPacketBytes MakeTestPacket(const TestPayload& payload)
{
    TestPacketBytes packet{};
    packet[0] = 0x02;
    packet[1] = 0x20;
    packet[2] = 0x14;
    // The checksum is the sum of packet bytes 1..21 modulo 256: 0x34 plus the payload.
    std::uint8_t sum = 0x34;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        packet[3 + i] = payload[i];
        sum = static_cast<std::uint8_t>(sum + payload[i]);
    }
    packet[22] = sum;
    packet[23] = 0x03;
    return packet;
}

} // namespace linkstats
