// Setting command lines from the PC and the module's reply lines.
//
// Commands (ASCII, the CR already removed):   Replies (each ended by CR):
//   "$?"       read request                      all five lines below, in this order
//   "$IDhhh"   ID 000..255                        "%IDddd"
//   "$DAhhh"   destination address 000..255       "%DAddd"
//   "$RPhhh"   repeater flags 000..255            "%RPddd"
//   "$CHtu"    channel 00..19                     "%CHtu"
//   "$SPdp"    speed '1'..'6', parity N/O/E       "%SPdp"
// A set command is stored and answered with the reply line of the stored field, which the
// tool takes as a confirmation. A line that matches nothing, or carries a value out of range,
// is ignored and gets no answer.
#pragma once

#include "sim/Settings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sim {

enum class SettingField { Id, Da, Rp, Channel, SpeedParity };

struct SettingCommand
{
    bool query = false;   // "$?"
    SettingField field{}; // for a set command
    Settings applied;     // the settings after a set command
};

std::optional<SettingCommand> ParseSettingCommand(std::span<const std::uint8_t> line, const Settings& current);

std::string ReplyLine(SettingField field, const Settings& s);
std::string AllReplyLines(const Settings& s);

struct SettingLineOutcome
{
    std::string reply;             // empty: no answer
    std::optional<Settings> store; // set when a set command was accepted
};

SettingLineOutcome HandleSettingLine(std::span<const std::uint8_t> line, const Settings& current);

} // namespace sim
