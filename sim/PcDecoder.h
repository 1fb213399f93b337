// Splits the byte stream from a module's PC into setting lines and radio traffic.
//
// A master station's PC sends SLIP frames, a slave's PC bare radio packets. Either may send a
// setting line ('$' ... CR) where no frame or packet is under way: for a slave, while waiting
// for an STX; for a master station, outside a frame (before the first END, after a dropped
// frame, or right after the END that closed a frame). Everything else is dropped.
#pragma once

#include "sim/LineCollector.h"
#include "sim/PacketParser.h"
#include "sim/RadioPacket.h"
#include "sim/Slip.h"

#include <cstdint>
#include <optional>

namespace sim {

enum class Role { Slave, Master };

struct PcMessage
{
    enum class Kind { SettingLine, Frame, Packet };
    Kind kind;
    ByteVector bytes; // the line without CR, the unstuffed SLIP frame, or the bare packet
};

class PcDecoder
{
public:
    explicit PcDecoder(Role role = Role::Slave) : m_role(role) {}

    Role GetRole() const { return m_role; }
    // A change of role drops whatever was under way.
    void SetRole(Role role);
    std::optional<PcMessage> Feed(std::uint8_t byte);
    void Reset();

private:
    Role m_role;
    bool m_inLine = false;
    LineCollector m_line;
    SlipDecoder m_slip;
    PacketParser m_packet;
};

} // namespace sim
