/*
 * Parses one setting line from the PC and builds the module's answer, without keeping any state.
 * handleSettingLine passes the line and the current settings to parseSettingCommand, then formats
 * the reply from the parsed result through replyLine or allReplyLines. Storing is left to the
 * caller, which gets the complete new settings in the outcome.
 */
#include "sim/SettingLine.h"

#include <array>
#include <cstdio>

namespace quorvane::sim {

namespace {

bool isDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

// The span must hold at least three bytes. "255" passes; "256" adds up to 200 + 50 + 6 and is
// refused before the cast could wrap it to 0.
std::optional<std::uint8_t> threeDigits(std::span<const std::uint8_t> d)
{
    if (!isDigit(d[0]) || !isDigit(d[1]) || !isDigit(d[2])) {
        return std::nullopt;
    }
    unsigned v = (d[0] - '0') * 100u + (d[1] - '0') * 10u + (d[2] - '0');
    if (v > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(v);
}

// Reads the second and third byte, so the line must have at least three; the parser makes sure of
// that before its first call.
bool letters(std::span<const std::uint8_t> line, char a, char b)
{
    return line[1] == a && line[2] == b;
}

} // namespace

std::optional<SettingCommand> parseSettingCommand(std::span<const std::uint8_t> line, const Settings& current)
{
    SettingCommand cmd;
    // Starting from the current settings lets a set command change its own field and carry the
    // others along.
    cmd.applied = current;
    if (line.size() == 2 && line[0] == '$' && line[1] == '?') {
        cmd.query = true;
        return cmd;
    }
    if (line.size() < 3 || line[0] != '$') {
        return std::nullopt;
    }
    // The exact length stands for '$', two letters and three digits, so shorter numbers and
    // trailing characters are refused.
    if (line.size() == 6) {
        auto value = threeDigits(line.subspan(3, 3));
        if (!value) {
            return std::nullopt;
        }
        if (letters(line, 'I', 'D')) {
            cmd.field = SettingField::Id;
            cmd.applied.id = *value;
        } else if (letters(line, 'D', 'A')) {
            cmd.field = SettingField::Da;
            cmd.applied.da = *value;
        } else if (letters(line, 'R', 'P')) {
            cmd.field = SettingField::Rp;
            cmd.applied.rp = *value;
        } else {
            return std::nullopt;
        }
        return cmd;
    }
    if (line.size() == 5 && letters(line, 'C', 'H')) {
        // Tens 0 or 1: the tool's channel index runs to 15, and its reply parser takes up to 19.
        if ((line[3] != '0' && line[3] != '1') || !isDigit(line[4])) {
            return std::nullopt;
        }
        cmd.field = SettingField::Channel;
        // "$CH17" gives 1 * 10 + 7 = 17.
        cmd.applied.channel = static_cast<std::uint8_t>((line[3] - '0') * 10 + (line[4] - '0'));
        return cmd;
    }
    if (line.size() == 5 && letters(line, 'S', 'P')) {
        char p = static_cast<char>(line[4]);
        if (line[3] < '1' || line[3] > '6' || (p != 'N' && p != 'O' && p != 'E')) {
            return std::nullopt;
        }
        cmd.field = SettingField::SpeedParity;
        // Stored as an index from 0: '4' on the wire becomes 3, and replyLine adds the one back.
        cmd.applied.speed = static_cast<std::uint8_t>(line[3] - '1');
        cmd.applied.parity = p;
        return cmd;
    }
    return std::nullopt;
}

std::string replyLine(SettingField field, const Settings& s)
{
    // The longest line, such as "%ID255" with its CR, takes 7 characters and the NUL.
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
        // The remainder keeps the number at two digits for whatever a byte holds, so the line
        // length stays fixed.
        std::snprintf(buf.data(), buf.size(), "%%CH%02u\r", unsigned{s.channel} % 100);
        break;
    case SettingField::SpeedParity:
        std::snprintf(buf.data(), buf.size(), "%%SP%c%c\r", '1' + s.speed % 10, s.parity);
        break;
    }
    return buf.data();
}

std::string allReplyLines(const Settings& s)
{
    return replyLine(SettingField::Id, s) + replyLine(SettingField::Da, s) + replyLine(SettingField::Rp, s) +
           replyLine(SettingField::Channel, s) + replyLine(SettingField::SpeedParity, s);
}

SettingLineOutcome handleSettingLine(std::span<const std::uint8_t> line, const Settings& current)
{
    SettingLineOutcome out;
    auto cmd = parseSettingCommand(line, current);
    if (!cmd) {
        return out;
    }
    // A read request answers from the current settings and leaves store empty, so the caller has
    // nothing to write.
    if (cmd->query) {
        out.reply = allReplyLines(current);
        return out;
    }
    out.reply = replyLine(cmd->field, cmd->applied);
    out.store = cmd->applied;
    return out;
}

} // namespace quorvane::sim
