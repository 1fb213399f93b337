// The state of every Telnet option, both ways, as RFC 1143 ("the Q method") keeps it: per
// option, what this end does (us: WILL/WONT) and what the server does (him: DO/DONT), each
// NO, YES, WANTNO or WANTYES, with a queue bit for a change of mind asked for while a
// request is still out.
//
// Keeping "asked" apart from "agreed" is what ends negotiation loops: an answer to our own
// request is never answered again (a DONT to our WILL is taken, not answered with WONT),
// and a request that changes nothing (DO for an option already on) is not answered at all.
// So every answer we send is caused by one state change the server made, and a storm of
// negotiation gets at most one answer per received request, never a loop.
//
// A pure step: requests and received negotiation in, the answers to send out. Which
// options this end takes is the policy given at construction.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace port::telnet {

class Options
{
public:
    enum class State : std::uint8_t { No, Yes, WantNo, WantYes };

    // One negotiation to send: IAC verb option.
    struct Send
    {
        std::uint8_t verb = 0;
        std::uint8_t option = 0;
        bool operator==(const Send&) const = default;
    };

    // Whether this end agrees to do an option itself (the server's DO) and to let the
    // server do one (the server's WILL).
    struct Policy
    {
        std::function<bool(std::uint8_t option)> us;
        std::function<bool(std::uint8_t option)> him;
    };

    explicit Options(Policy policy) : m_policy(std::move(policy)) {}

    // Asks for an option to be on or off, this end's (WILL/WONT) or the server's (DO/DONT).
    // Appends what must be sent (nothing when the option already is, or goes, that way).
    void AskUs(std::uint8_t option, bool enable, std::vector<Send>& out);
    void AskHim(std::uint8_t option, bool enable, std::vector<Send>& out);

    // One received WILL, WONT, DO or DONT; appends the answer, if any.
    void Receive(std::uint8_t verb, std::uint8_t option, std::vector<Send>& out);

    State Us(std::uint8_t option) const { return m_us[option].state; }
    State Him(std::uint8_t option) const { return m_him[option].state; }

private:
    struct Side
    {
        State state = State::No;
        bool opposite = false; // the queue bit: change again once the request out is answered
    };
    // The four rules of RFC 1143 for one direction; yes/no are the verbs we send for it
    // (WILL/WONT for us, DO/DONT for him).
    static void Ask(Side& side, bool enable, std::uint8_t option, std::uint8_t yes, std::uint8_t no,
                    std::vector<Send>& out);
    static void Received(Side& side, bool enabled, bool agree, std::uint8_t option, std::uint8_t yes, std::uint8_t no,
                         std::vector<Send>& out);

    Policy m_policy;
    std::array<Side, 256> m_us{};
    std::array<Side, 256> m_him{};
};

} // namespace port::telnet
