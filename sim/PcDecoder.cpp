/*
 * Sorts the PC's byte stream into setting lines, SLIP frames and bare packets. A line under way
 * takes every byte until it ends; otherwise the role picks the SLIP decoder or the packet parser.
 */
#include "sim/PcDecoder.h"

namespace sim {

void PcDecoder::SetRole(Role role)
{
    if (role != m_role) {
        m_role = role;
        Reset();
    }
}

void PcDecoder::Reset()
{
    m_inLine = false;
    m_line.Reset();
    m_slip.Reset();
    m_packet.Reset();
}

std::optional<PcMessage> PcDecoder::Feed(std::uint8_t byte)
{
    if (m_inLine) {
        auto status = m_line.Feed(byte);
        if (status == LineCollector::Status::Collecting) {
            return std::nullopt;
        }
        m_inLine = false;
        // After a line the master hunts for a fresh END; a slave already waits for an STX.
        m_slip.Reset();
        if (status == LineCollector::Status::Dropped) {
            return std::nullopt;
        }
        auto line = m_line.Line();
        // Copied, because the collector's view holds only until its next byte.
        return PcMessage{PcMessage::Kind::SettingLine, ByteVector(line.begin(), line.end())};
    }
    bool boundary = m_role == Role::Master ? m_slip.BetweenFrames() : m_packet.BetweenPackets();
    // A '$' starts a line only between frames or packets. Inside one it is data, so a payload byte
    // 0x24 does not tear the packet apart.
    if (byte == '$' && boundary) {
        m_inLine = true;
        m_line.Reset();
        m_line.Feed(byte);
        return std::nullopt;
    }
    if (m_role == Role::Master) {
        if (m_slip.Feed(byte)) {
            auto frame = m_slip.Frame();
            return PcMessage{PcMessage::Kind::Frame, ByteVector(frame.begin(), frame.end())};
        }
        return std::nullopt;
    }
    if (m_packet.Feed(byte)) {
        auto packet = m_packet.Packet();
        return PcMessage{PcMessage::Kind::Packet, ByteVector(packet.begin(), packet.end())};
    }
    return std::nullopt;
}

} // namespace sim
