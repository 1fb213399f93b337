/*
 * Frames bytes for SLIP and takes such frames apart again one byte at a time. The encoder turns 01
 * C0 into C0 01 DB DC C0. The decoder keeps its state between Feed calls, so a frame may arrive in
 * pieces of any size.
 */
#include "sim/Slip.h"

namespace sim {

std::vector<std::uint8_t> SlipEncode(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> out;
    // Room for data without escapes; each escaped byte adds one more.
    out.reserve(data.size() + 2);
    out.push_back(kSlipEnd);
    for (std::uint8_t b : data) {
        if (b == kSlipEnd) {
            out.insert(out.end(), {kSlipEsc, kSlipEscEnd});
        } else if (b == kSlipEsc) {
            out.insert(out.end(), {kSlipEsc, kSlipEscEsc});
        } else {
            out.push_back(b);
        }
    }
    out.push_back(kSlipEnd);
    return out;
}

void SlipDecoder::Reset()
{
    m_state = State::Hunt;
    m_escaped = false;
    m_len = 0;
}

void SlipDecoder::Store(std::uint8_t byte)
{
    if (m_len < m_buf.size()) {
        m_buf[m_len++] = byte;
        m_state = State::Data;
    } else {
        Reset(); // too long: hunt for the next END
    }
}

bool SlipDecoder::Feed(std::uint8_t byte)
{
    // A pending escape is settled before the state is looked at, since it changes what this byte
    // means.
    if (m_escaped) {
        m_escaped = false;
        if (byte == kSlipEscEnd) {
            Store(kSlipEnd);
        } else if (byte == kSlipEscEsc) {
            Store(kSlipEsc);
        } else if (byte == kSlipEnd) {
            m_state = State::Start;
            m_len = 0;
        } else {
            Reset();
        }
        return false;
    }
    switch (m_state) {
    case State::Hunt:
        if (byte == kSlipEnd) {
            m_state = State::Start;
            m_len = 0;
        }
        return false;
    case State::Start:
    case State::Done:
        // Repeated ENDs only reopen the frame, so no empty frame is delivered.
        if (byte == kSlipEnd) {
            m_state = State::Start;
            m_len = 0;
            return false;
        }
        // This discards the delivered frame, so Frame() must be read before the next Feed().
        m_len = 0;
        m_state = State::Data;
        if (byte == kSlipEsc) {
            m_escaped = true;
        } else {
            Store(byte);
        }
        return false;
    case State::Data:
        if (byte == kSlipEnd) {
            m_state = State::Done;
            return true;
        }
        if (byte == kSlipEsc) {
            m_escaped = true;
        } else {
            Store(byte);
        }
        return false;
    }
    return false;
}

} // namespace sim
