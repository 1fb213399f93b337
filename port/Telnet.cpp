#include "port/Telnet.h"

namespace port::telnet {

void AppendEscaped(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out)
{
    out.reserve(out.size() + data.size());
    for (std::uint8_t b : data) {
        out.push_back(b);
        if (b == kIac)
            out.push_back(kIac);
    }
}

std::array<std::uint8_t, 3> Negotiation(std::uint8_t verb, std::uint8_t option)
{
    return {kIac, verb, option};
}

std::vector<std::uint8_t> Subnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> out{kIac, kSb, option};
    AppendEscaped(payload, out);
    out.push_back(kIac);
    out.push_back(kSe);
    return out;
}

// State table:
//   Data     IAC -> Iac; any other byte is data
//   Iac      IAC -> data 0xFF; WILL..DONT -> Verb; SB -> SbOption; other -> a command
//   Verb     option -> a negotiation
//   SbOption option -> Sb
//   Sb       IAC -> SbIac; other -> payload
//   SbIac    IAC -> payload 0xFF; SE -> the subnegotiation; other -> the subnegotiation
//            is dropped and the byte is read as the one after an IAC
Input Decoder::Step(std::uint8_t byte)
{
    switch (m_state) {
    case State::Data:
        if (byte == kIac) {
            m_state = State::Iac;
            return {};
        }
        return {Input::Kind::Data, byte, 0, {}};
    case State::Iac:
        return AfterIac(byte);
    case State::Verb:
        m_state = State::Data;
        return {Input::Kind::Negotiation, m_verb, byte, {}};
    case State::SbOption:
        m_option = byte;
        m_length = 0;
        m_overflow = false;
        m_state = State::Sb;
        return {};
    case State::Sb:
    case State::SbIac:
        if (m_state == State::Sb && byte == kIac) {
            m_state = State::SbIac;
            return {};
        }
        if (m_state == State::SbIac && byte == kSe) {
            m_state = State::Data;
            if (m_overflow) {
                ++m_dropped;
                return {};
            }
            return {Input::Kind::Subnegotiation, 0, m_option, std::span(m_payload.data(), m_length)};
        }
        if (m_state == State::SbIac && byte != kIac) {
            ++m_dropped;
            return AfterIac(byte);
        }
        m_state = State::Sb;
        if (m_length < m_payload.size())
            m_payload[m_length++] = byte;
        else
            m_overflow = true;
        return {};
    }
    return {};
}

Input Decoder::AfterIac(std::uint8_t byte)
{
    if (byte == kIac) {
        m_state = State::Data;
        return {Input::Kind::Data, kIac, 0, {}};
    }
    if (byte >= kWill) { // WILL, WONT, DO, DONT
        m_verb = byte;
        m_state = State::Verb;
        return {};
    }
    if (byte == kSb) {
        m_state = State::SbOption;
        return {};
    }
    m_state = State::Data;
    return {Input::Kind::Command, byte, 0, {}};
}

} // namespace port::telnet
