// Radio packets and addressed frames as they pass between a module and its PC.
//
// Radio packet:    STX 0x02 | type | length L | L payload bytes | ETX 0x03   (L + 4 bytes)
// Addressed frame: RP flags | address | radio packet                          (L + 6 bytes)
// From the PC of a master station the address is the destination; towards it, the sender's ID.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim {

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kPktLed = 0x15;
inline constexpr std::uint8_t kPktText = 0x16;
inline constexpr std::uint8_t kPktTest = 0x20;
inline constexpr std::uint8_t kBroadcast = 255;

using ByteVector = std::vector<std::uint8_t>;

// One whole packet: STX, length byte matching the size, ETX at the end.
bool IsWellFormedPacket(std::span<const std::uint8_t> packet);

struct AddressedFrame
{
    std::uint8_t rp = 0;
    std::uint8_t address = 0;
    ByteVector packet;
};

// A frame must carry exactly one well-formed packet after its two address bytes.
std::optional<AddressedFrame> ParseAddressedFrame(std::span<const std::uint8_t> frame);
ByteVector MakeAddressedFrame(std::uint8_t rp, std::uint8_t address, std::span<const std::uint8_t> packet);
ByteVector MakePacket(std::uint8_t type, std::span<const std::uint8_t> payload);

} // namespace sim
