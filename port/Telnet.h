// Telnet framing (RFC 854/855) of a byte stream, as far as a network serial port needs it
// to speak RFC 2217: data bytes with every IAC (0xFF) doubled, option negotiation
// (IAC WILL|WONT|DO|DONT option) and subnegotiation (IAC SB option ... IAC SE).
//
// The decoder is a pure step: one received byte in, what that byte completed out. It holds
// no socket and no option policy; the network port decides what it answers. A
// subnegotiation longer than kMaxSubnegotiation is dropped whole (and counted) rather than
// grown without bound: the longest one RFC 2217 defines is a few bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace port::telnet {

inline constexpr std::uint8_t kIac = 0xFF;
inline constexpr std::uint8_t kDont = 0xFE;
inline constexpr std::uint8_t kDo = 0xFD;
inline constexpr std::uint8_t kWont = 0xFC;
inline constexpr std::uint8_t kWill = 0xFB;
inline constexpr std::uint8_t kSb = 0xFA;
inline constexpr std::uint8_t kSe = 0xF0;

inline constexpr std::uint8_t kOptionBinary = 0;
inline constexpr std::uint8_t kOptionEcho = 1;
inline constexpr std::uint8_t kOptionSuppressGoAhead = 3;
inline constexpr std::uint8_t kOptionComPort = 44;

inline constexpr std::size_t kMaxSubnegotiation = 64;

// Appends data to out with every IAC doubled.
void AppendEscaped(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);
// IAC verb option.
std::array<std::uint8_t, 3> Negotiation(std::uint8_t verb, std::uint8_t option);
// IAC SB option payload IAC SE, the payload escaped.
std::vector<std::uint8_t> Subnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload);

// What one received byte completed.
struct Input
{
    enum class Kind {
        None,           // the byte is part of something not yet complete
        Data,           // `byte` is a data byte (an IAC IAC pair gives one 0xFF)
        Negotiation,    // `byte` is WILL, WONT, DO or DONT; `option` its option
        Subnegotiation, // `option` and `payload` (unescaped; valid until the next Step)
        Command,        // a two-byte command other than the above (NOP, GA, ...): `byte`
    };
    Kind kind = Kind::None;
    std::uint8_t byte = 0;
    std::uint8_t option = 0;
    std::span<const std::uint8_t> payload;
};

class Decoder
{
public:
    Input Step(std::uint8_t byte);

    // Splits a received run into its data bytes (appended to data, any container with
    // push_back) and everything else (handed to onControl, in order). The data before a
    // control input is appended before onControl sees it.
    template <typename Data, typename OnControl>
    void Feed(std::span<const std::uint8_t> in, Data& data, OnControl&& onControl)
    {
        for (std::uint8_t b : in) {
            const Input input = Step(b);
            if (input.kind == Input::Kind::Data)
                data.push_back(input.byte);
            else if (input.kind != Input::Kind::None)
                onControl(input);
        }
    }

    // Subnegotiations dropped: too long, or broken off by an IAC that was neither IAC nor SE.
    std::uint64_t Dropped() const { return m_dropped; }

private:
    enum class State { Data, Iac, Verb, SbOption, Sb, SbIac };
    Input AfterIac(std::uint8_t byte);

    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    std::uint8_t m_option = 0;
    std::array<std::uint8_t, kMaxSubnegotiation> m_payload{};
    std::size_t m_length = 0;
    bool m_overflow = false;
    std::uint64_t m_dropped = 0;
};

} // namespace port::telnet
