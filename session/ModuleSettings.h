// A module's six stored settings as a session handles them: asked for with "$?" and
// collected from the reply lines as the dialog's Read does, written as the dialog's Write
// writes them, and compared (cli/Profile.h keeps them in a file).
#pragma once

#include "protocol/MonitorText.h"
#include "session/PortSpec.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace session {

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

// The four numeric settings by their names (the JSON keys, the names Differences gives) with
// their highest value (the lowest is 0); uart_baud and uart_parity go by the module's tables.
struct NumberSetting
{
    const char* name;
    int ModuleSettings::*member;
    int high;
};
inline constexpr std::array<NumberSetting, 4> kNumberSettings{{
    {"id", &ModuleSettings::id, 255},
    {"da", &ModuleSettings::da, 255},
    {"rp", &ModuleSettings::rp, 255},
    {"channel", &ModuleSettings::channel, 19},
}};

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
// The caller feeds `replies` from the session's bytes (PortSession::OnBytes) before the call;
// the read resets it, sends the request and waits until it is complete.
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

// Why a read of the settings got no complete answer, as an exit code with its message: the
// port went away or the request could not be written (kExitNoPort), a stop (kExitStopped),
// or the module is silent (kExitNoAnswer).
struct Failure
{
    int code;
    std::string message;
};
Failure WhyNoAnswer(const PortSession& session, std::chrono::milliseconds limit);
// A setting write that failed after `written` of the five lines.
std::string PartialWriteText(const std::string& port, int written);

// "channel: 3 -> 5" per setting that differs, "from" on the left.
std::vector<std::string> Differences(const ModuleSettings& from, const ModuleSettings& to);

// The "EEPROM Data" report text, in UTF-8 for the terminal.
std::string ReportText(const ModuleSettings& settings);
// read --json: id, master, da, rp, channel, frequency_mhz, uart_baud, uart_parity.
nlohmann::ordered_json ReadJson(const ModuleSettings& settings);
} // namespace session
