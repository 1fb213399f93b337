#include "sim/RadioPacket.h"

namespace sim {

bool IsWellFormedPacket(std::span<const std::uint8_t> packet)
{
    return packet.size() >= 4 && packet[0] == kStx && packet.size() == packet[2] + 4u && packet.back() == kEtx;
}

std::optional<AddressedFrame> ParseAddressedFrame(std::span<const std::uint8_t> frame)
{
    if (frame.size() < 6 || !IsWellFormedPacket(frame.subspan(2))) {
        return std::nullopt;
    }
    return AddressedFrame{frame[0], frame[1], ByteVector(frame.begin() + 2, frame.end())};
}

ByteVector MakeAddressedFrame(std::uint8_t rp, std::uint8_t address, std::span<const std::uint8_t> packet)
{
    ByteVector frame{rp, address};
    frame.insert(frame.end(), packet.begin(), packet.end());
    return frame;
}

ByteVector MakePacket(std::uint8_t type, std::span<const std::uint8_t> payload)
{
    ByteVector p{kStx, type, static_cast<std::uint8_t>(payload.size())};
    p.insert(p.end(), payload.begin(), payload.end());
    p.push_back(kEtx);
    return p;
}

} // namespace sim
