/*
 * Walks through the fields of a packet one byte per call, storing each as it comes. A finished
 * packet stays readable until the next STX starts to overwrite the buffer.
 */
#include "sim/PacketParser.h"

namespace sim {

void PacketParser::Reset()
{
    m_state = State::WaitStx;
    m_len = 0;
    m_remain = 0;
}

bool PacketParser::Feed(std::uint8_t byte)
{
    switch (m_state) {
    case State::WaitStx:
        if (byte == kStx) {
            m_len = 0;
            m_buf[m_len++] = byte;
            m_state = State::Type;
        }
        return false;
    case State::Type:
        m_buf[m_len++] = byte;
        m_state = State::Length;
        return false;
    case State::Length:
        m_buf[m_len++] = byte;
        m_remain = byte;
        // A length of 0 skips the payload state, where the decrement would wrap below zero. The
        // largest length, 255, exactly fills the 259-byte buffer.
        m_state = m_remain ? State::Payload : State::End;
        return false;
    case State::Payload:
        m_buf[m_len++] = byte;
        if (--m_remain == 0) {
            m_state = State::End;
        }
        return false;
    case State::End:
        m_state = State::WaitStx;
        if (byte != kEtx) {
            m_len = 0;
            return false;
        }
        m_buf[m_len++] = byte;
        return true;
    }
    return false;
}

} // namespace sim
