// The six stored settings of one simulated module, and their two text forms: the line
// "ID,DA,RP,CH,SP" of the --factory option and the small key=value file kept per module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

struct Settings
{
    std::uint8_t id = 255;
    std::uint8_t da = 255;
    std::uint8_t rp = 0;      // repeater flags: bit 7 D/U, bits 6..0 repeaters R7..R1
    std::uint8_t channel = 0; // 0..9 name a frequency; the tool may also store 10..19
    std::uint8_t speed = 3;   // UART speed index 0..5 (1200..38400 bit/s), '1'..'6' on the wire
    char parity = 'N';        // 'N', 'O' or 'E'

    bool operator==(const Settings&) const = default;
};

bool IsValid(const Settings& s);

// A module whose ID equals its DA and is 0 or 8..254 is a master station: it exchanges SLIP
// addressed frames with its PC. ID = DA in 1..7 is a repeater, which this model treats like
// any other slave.
bool IsMasterStation(const Settings& s);

// "10,10,0,0,4N": ID, DA and RP in decimal 0..255, channel 0..19, speed digit and parity.
std::optional<Settings> ParseSettingsList(std::string_view text);
std::string FormatSettingsList(const Settings& s);

// The EEPROM file: lines "ID=10", "DA=10", "RP=0", "CH=0", "SP=4N" in any order, blank lines
// and '#' comments allowed. Every key must appear exactly once with a valid value.
std::optional<Settings> ParseSettingsFile(std::string_view text);
std::string FormatSettingsFile(const Settings& s);

} // namespace sim
