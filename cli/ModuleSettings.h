// A module's six stored settings as quorvane-cli handles them: asked for with "$?" and
// collected from the reply lines as the dialog's Read does, written as the dialog's Write
// writes them, compared, and kept in a profile file.
//
// Profile file (JSON, all six keys, no others):
//   {"id": 10, "da": 10, "rp": 0, "channel": 0, "uart_baud": 9600, "uart_parity": "N"}
#pragma once

#include "cli/Arguments.h"
#include "protocol/MonitorText.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class PortSession;

struct ModuleSettings
{
    int id = 255;
    int da = 255;
    int rp = 0;
    int channel = 15;
    int rate = 3;   // module UART speed index 0..5 (1200..38400 bit/s)
    int parity = 0; // 0 'N', 1 'O', 2 'E'

    int Baud() const;
    char ParityLetter() const;
    // The role of the "EEPROM Data" report: ID = DA at 0 or 8..254.
    bool IsMaster() const;
    bool operator==(const ModuleSettings&) const = default;
};

// Collects reply lines (CR-terminated, LF dropped, at most 200 bytes) and fills the six
// report slots; complete once ID, DA, RP, CH and SP have all arrived since Reset.
class ReplyCollector
{
public:
    void Reset();
    void Feed(Bytes bytes);
    bool Complete() const;
    ModuleSettings Settings() const { return m_values; }

private:
    void ParseLine();

    protocol::RxBuffer m_line{};
    int m_lineLength = 0;
    ModuleSettings m_values;
    unsigned m_filled = 0; // one bit per reply kind
};

// Sends "$?" and waits for a complete set: nothing when the module did not answer in time.
std::optional<ModuleSettings> ReadSettings(PortSession& session, ReplyCollector& replies,
                                           std::chrono::milliseconds limit);
// The five lines ID, DA, RP, CH, SP, each followed by the dialog's 100 ms pause, as one
// step: once the first line is out, a stop request waits until the fifth has had its pause
// (a second signal ends the program with the message that the module may hold a partial
// setting). sent(line) runs for each line as it goes out (without its CR). Returns the
// number of lines written: 5, or fewer when a write failed.
int WriteSettings(PortSession& session, const ModuleSettings& settings,
                  const std::function<void(const std::string&)>& sent);
inline constexpr int kSettingLines = 5;

// "channel: 3 -> 5" per setting that differs, "from" on the left.
std::vector<std::string> Differences(const ModuleSettings& from, const ModuleSettings& to);

// The "EEPROM Data" report text, in UTF-8 for the terminal.
std::string ReportText(const ModuleSettings& settings);
// read --json: id, master, da, rp, channel, frequency_mhz, uart_baud, uart_parity.
nlohmann::ordered_json ReadJson(const ModuleSettings& settings);

nlohmann::ordered_json ProfileJson(const ModuleSettings& settings);
// A profile is a small regular file: larger ones are no profile.
inline constexpr std::size_t kMaxProfileBytes = 64 * 1024;
// The text of a profile file, or a message saying why it cannot be one. Only a regular file
// (or a link to one) of at most kMaxProfileBytes is read: a FIFO or a device is refused
// without blocking and without reading it.
Parsed<std::string> ReadProfileFile(const std::string& path);
// The settings of a profile file's text, or a message saying what is wrong with it: one JSON
// object, each key once, nothing after it.
Parsed<ModuleSettings> ParseProfile(const std::string& text);

} // namespace cli
