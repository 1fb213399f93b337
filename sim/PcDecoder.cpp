/*
 * Hands each byte to one of three collectors and turns whatever that one completes into a
 * PcMessage. An open setting line takes every byte until its collector finishes or drops it.
 * Otherwise the role picks the SLIP decoder or the packet parser.
 */
#include "sim/PcDecoder.h"

namespace quorvane::sim {

void PcDecoder::setRole(Role role)
{
    // Setting the role already held keeps a half-received line or packet.
    if (role != m_role) {
        m_role = role;
        reset();
    }
}

void PcDecoder::reset()
{
    m_inLine = false;
    m_line.reset();
    m_slip.reset();
    m_packet.reset();
}

std::optional<PcMessage> PcDecoder::feed(std::uint8_t byte)
{
    if (m_inLine) {
        auto status = m_line.feed(byte);
        if (status == LineCollector::Status::Collecting) {
            return std::nullopt;
        }
        // Cleared for a dropped line too, so that the next byte gets the boundary test again.
        m_inLine = false;
        // After a line the master hunts for a fresh END; a slave already waits for an STX.
        m_slip.reset();
        if (status == LineCollector::Status::Dropped) {
            return std::nullopt;
        }
        auto line = m_line.line();
        return PcMessage{PcMessage::Kind::SettingLine, Bytes(line.begin(), line.end())};
    }
    // Asked before the byte is fed on: a '$' inside a frame or packet is data and must reach its
    // decoder.
    bool boundary = m_role == Role::Master ? m_slip.betweenFrames() : m_packet.betweenPackets();
    if (byte == '$' && boundary) {
        m_inLine = true;
        m_line.reset();
        m_line.feed(byte);
        return std::nullopt;
    }
    if (m_role == Role::Master) {
        if (m_slip.feed(byte)) {
            auto frame = m_slip.frame();
            return PcMessage{PcMessage::Kind::Frame, Bytes(frame.begin(), frame.end())};
        }
        return std::nullopt;
    }
    if (m_packet.feed(byte)) {
        auto packet = m_packet.packet();
        return PcMessage{PcMessage::Kind::Packet, Bytes(packet.begin(), packet.end())};
    }
    return std::nullopt;
}

} // namespace quorvane::sim
