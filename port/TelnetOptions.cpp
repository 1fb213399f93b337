#include "port/TelnetOptions.h"

#include "port/Telnet.h"

namespace port::telnet {

void Options::Ask(Side& side, bool enable, std::uint8_t option, std::uint8_t yes, std::uint8_t no,
                  std::vector<Send>& out)
{
    const State want = enable ? State::WantYes : State::WantNo;
    const State against = enable ? State::WantNo : State::WantYes;
    if (side.state == (enable ? State::No : State::Yes)) {
        side.state = want;
        out.push_back({enable ? yes : no, option});
    } else if (side.state == against) {
        // Our opposite request is still out: ask again once it is answered.
        side.opposite = true;
    } else if (side.state == want) {
        // Already asked for; a change of mind queued before is taken back.
        side.opposite = false;
    }
    // Already so: nothing to send.
}

// The other end says it does (enabled: WILL or DO) or does not (WONT or DONT) do an option.
void Options::Received(Side& side, bool enabled, bool agree, std::uint8_t option, std::uint8_t yes, std::uint8_t no,
                       std::vector<Send>& out)
{
    const State as = enabled ? State::Yes : State::No;            // the state it says
    const State asked = enabled ? State::WantYes : State::WantNo; // our request it answers
    if (side.state == as)
        return; // agrees with what is: no answer
    if (side.state == (enabled ? State::No : State::Yes)) {
        // A change it asks for: agreed (and said), or refused (on only).
        if (enabled && !agree) {
            out.push_back({no, option});
            return;
        }
        side.state = as;
        out.push_back({enabled ? yes : no, option});
    } else if (side.state == asked) {
        // The answer to our request; with our change of mind queued, ask that now.
        if (side.opposite) {
            side.state = enabled ? State::WantNo : State::WantYes;
            out.push_back({enabled ? no : yes, option});
        } else {
            side.state = as;
        }
    } else {
        // The opposite of what we asked: a refusal of our request (taken, not answered), or
        // a WILL to our DONT, an error of the other end, which stays on only when we had
        // changed our mind back.
        side.state = enabled && side.opposite ? State::Yes : State::No;
    }
    side.opposite = false;
}

void Options::AskUs(std::uint8_t option, bool enable, std::vector<Send>& out)
{
    Ask(m_us[option], enable, option, kWill, kWont, out);
}

void Options::AskHim(std::uint8_t option, bool enable, std::vector<Send>& out)
{
    Ask(m_him[option], enable, option, kDo, kDont, out);
}

void Options::Receive(std::uint8_t verb, std::uint8_t option, std::vector<Send>& out)
{
    switch (verb) {
    case kDo:
    case kDont:
        Received(m_us[option], verb == kDo, verb == kDo && m_policy.us && m_policy.us(option), option, kWill, kWont,
                 out);
        break;
    case kWill:
    case kWont:
        Received(m_him[option], verb == kWill, verb == kWill && m_policy.him && m_policy.him(option), option, kDo,
                 kDont, out);
        break;
    default:
        break;
    }
}

} // namespace port::telnet
