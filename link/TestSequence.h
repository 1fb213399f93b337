// The transmit test's packets as a numbered sequence.
//
// Usage:
//   TestPayload p = TestPayloadAt(k);            // the 19 random bytes of the k-th test packet
//   TestPacketCheck c = CheckTestPacket(packet);  // packet from its STX: is it a sound test packet?
//   TestPacketBytes b = MakeTestPacket(TestPayloadAt(k));
//
// A freshly started sender's generator begins at state 1 and every tick draws exactly 20
// values: 19 payload bytes (the low byte of each draw) and one interval value. So the k-th
// test packet (k = 0, 1, 2, ...) is known in advance. The payload bytes are bits 16..23 of the
// generator state, which depend only on the low 24 bits of the state; those repeat every 2^24
// draws, so the payloads repeat every 2^22 ticks (20 * 2^22 = 5 * 2^24). Positions are
// therefore known modulo kSequenceCycle (about 40 days of the fastest test).
#pragma once

#include <array>
#include <cstdint>
#include <span>

// Named linkstats rather than link: a namespace of that name beside POSIX link() from
// <unistd.h> in the global scope does not compile.
namespace linkstats {

inline constexpr int kLinkPayloadBytes = 19;
inline constexpr int kDrawsPerTick = 20;
inline constexpr std::uint32_t kSequenceCycle = 1u << 22;
// A test packet on the line: 02 20 14, 19 random bytes, the checksum, 03.
inline constexpr int kLinkTestPacketBytes = 24;

using TestPayload = std::array<std::uint8_t, kLinkPayloadBytes>;

// The generator's state after `draws` draws from state 1, by jumping ahead in O(log draws).
std::uint32_t GeneratorStateAfter(std::uint64_t draws);
// One draw: advances the state and yields bits 16..30 of the new state.
inline int GeneratorDraw(std::uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}
TestPayload TestPayloadAt(std::uint64_t position);
using TestPacketBytes = std::array<std::uint8_t, kLinkTestPacketBytes>;
// The radio packet 02 20 14 <payload> <checksum> 03 around a payload; with TestPayloadAt, the
// packet a fresh sender sends at a position (hand-made streams for tests and simulators).
TestPacketBytes MakeTestPacket(const TestPayload& payload);

enum class TestPacketKind {
    NotTest,     // another packet type: not part of the test
    Malformed,   // type 0x20 but not the 24-byte layout
    BadChecksum, // the layout holds, the checksum does not
    Sound,       // layout and checksum hold; payload is valid
};

struct TestPacketCheck
{
    TestPacketKind kind = TestPacketKind::NotTest;
    TestPayload payload{};
};

// `packet` runs from its STX to its ETX, as the packet parser completes it.
TestPacketCheck CheckTestPacket(std::span<const std::uint8_t> packet);

} // namespace linkstats
