/*
 * Parses one setting command line and forms the answer to it. HandleSettingLine parses the line
 * against the current settings, then formats either all the current values for a query or the one
 * changed field for a set command. No state is kept here: the changed settings go back to the
 * caller in the outcome, and storing them is left to it.
 */
#include "sim/SettingLine.h"

#include <array>
#include <cstdio>

namespace sim {

namespace {

bool IsDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

// The caller must pass at least three bytes, since the indexing is unchecked. "255" gives 200 + 50
// + 5 and is accepted; "256" is refused before the cast could wrap it to 0.
std::optional<std::uint8_t> ThreeDigits(std::span<const std::uint8_t> d)
{
    if (!IsDigit(d[0]) || !IsDigit(d[1]) || !IsDigit(d[2])) {
        return std::nullopt;
    }
    unsigned v = (d[0] - '0') * 100u + (d[1] - '0') * 10u + (d[2] - '0');
    if (v > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(v);
}

// Reads bytes 1 and 2 unchecked, so callers test the line's length first.
bool Letters(std::span<const std::uint8_t> line, char a, char b)
{
    return line[1] == a && line[2] == b;
}

} // namespace

std::optional<SettingCommand> ParseSettingCommand(std::span<const std::uint8_t> line, const Settings& current)
{
    SettingCommand cmd;
    // Starting from a copy keeps the fields that the command does not name.
    cmd.applied = current;
    if (line.size() == 2 && line[0] == '$' && line[1] == '?') {
        cmd.query = true;
        return cmd;
    }
    if (line.size() < 3 || line[0] != '$') {
        return std::nullopt;
    }
    if (line.size() == 6) {
        // The number is checked before the letters, so the three commands share one range check.
        auto value = ThreeDigits(line.subspan(3, 3));
        if (!value) {
            return std::nullopt;
        }
        if (Letters(line, 'I', 'D')) {
            cmd.field = SettingField::Id;
            cmd.applied.id = *value;
        } else if (Letters(line, 'D', 'A')) {
            cmd.field = SettingField::Da;
            cmd.applied.da = *value;
        } else if (Letters(line, 'R', 'P')) {
            cmd.field = SettingField::Rp;
            cmd.applied.rp = *value;
        } else {
            return std::nullopt;
        }
        return cmd;
    }
    if (line.size() == 5 && Letters(line, 'C', 'H')) {
        // Tens 0 or 1: the tool's channel index runs to 15, and its reply parser takes up to 19.
        if ((line[3] != '0' && line[3] != '1') || !IsDigit(line[4])) {
            return std::nullopt;
        }
        cmd.field = SettingField::Channel;
        // "$CH17" gives 1 * 10 + 7 = 17.
        cmd.applied.channel = static_cast<std::uint8_t>((line[3] - '0') * 10 + (line[4] - '0'));
        return cmd;
    }
    if (line.size() == 5 && Letters(line, 'S', 'P')) {
        char p = static_cast<char>(line[4]);
        if (line[3] < '1' || line[3] > '6' || (p != 'N' && p != 'O' && p != 'E')) {
            return std::nullopt;
        }
        cmd.field = SettingField::SpeedParity;
        // The wire digit counts from 1 and the stored index from 0: '4' is stored as 3.
        cmd.applied.speed = static_cast<std::uint8_t>(line[3] - '1');
        cmd.applied.parity = p;
        return cmd;
    }
    return std::nullopt;
}

std::string ReplyLine(SettingField field, const Settings& s)
{
    std::array<char, 16> buf{};
    switch (field) {
    case SettingField::Id:
        std::snprintf(buf.data(), buf.size(), "%%ID%03u\r", unsigned{s.id});
        break;
    case SettingField::Da:
        std::snprintf(buf.data(), buf.size(), "%%DA%03u\r", unsigned{s.da});
        break;
    case SettingField::Rp:
        std::snprintf(buf.data(), buf.size(), "%%RP%03u\r", unsigned{s.rp});
        break;
    case SettingField::Channel:
        std::snprintf(buf.data(), buf.size(), "%%CH%02u\r", unsigned{s.channel} % 100);
        break;
    case SettingField::SpeedParity:
        std::snprintf(buf.data(), buf.size(), "%%SP%c%c\r", '1' + s.speed % 10, s.parity);
        break;
    }
    return buf.data();
}

std::string AllReplyLines(const Settings& s)
{
    return ReplyLine(SettingField::Id, s) + ReplyLine(SettingField::Da, s) + ReplyLine(SettingField::Rp, s) +
           ReplyLine(SettingField::Channel, s) + ReplyLine(SettingField::SpeedParity, s);
}

SettingLineOutcome HandleSettingLine(std::span<const std::uint8_t> line, const Settings& current)
{
    SettingLineOutcome out;
    auto cmd = ParseSettingCommand(line, current);
    if (!cmd) {
        return out;
    }
    if (cmd->query) {
        out.reply = AllReplyLines(current);
        return out;
    }
    // Formatted from the changed copy, so the PC reads back the new value and not the current one.
    out.reply = ReplyLine(cmd->field, cmd->applied);
    out.store = cmd->applied;
    return out;
}

} // namespace sim
