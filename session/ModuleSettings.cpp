/*
 * Reads a module's settings by sending one request and gathering its reply lines, and writes them
 * as a series of separate lines. Session bytes pass through Feed to ParseLine, which stores each
 * value and sets a bit for its reply kind; ReadSettings waits on those bits. If it returns
 * nothing, WhyNoAnswer derives the reason from the session's state. The remaining functions turn
 * settings into text or JSON.
 */
#include "session/ModuleSettings.h"

#include "protocol/Cp949Text.h"
#include "protocol/EepromReport.h"
#include "protocol/SettingCommands.h"
#include "protocol/SettingReply.h"
#include "session/ExitCode.h"
#include "session/PortSession.h"
#include "session/Stop.h"

#include <algorithm>
#include <array>
#include <string_view>

using namespace protocol;

namespace session {

namespace {
constexpr std::string_view kParityLetters = "NOE";
// Five reply kinds, bits 0 to 4. There are six settings but five bits, because the speed reply
// carries both rate and parity.
constexpr unsigned kAllReplies = 0x1F;

} // namespace

// The rate must be an index from 0 to 5; the lookup has no range check.
int ModuleSettings::Baud() const
{
    return kModuleBaud[static_cast<size_t>(rate)];
}

char ModuleSettings::ParityLetter() const
{
    return kParityLetters[static_cast<size_t>(parity)];
}

// Equal addresses alone are not enough: id = da = 8 is a master, id = da = 3 or 255 is not.
bool ModuleSettings::IsMaster() const
{
    return id == da && id != 255 && !(id >= 1 && id <= 7);
}

// Only the arrival bits are cleared. Old values stay in m_values until replies overwrite them, so
// Settings() describes the module only once Complete() holds.
void ReplyCollector::Reset()
{
    m_filled = 0;
}

// A line may be split over several calls, since its bytes and length are kept in members between
// them.
void ReplyCollector::Feed(Bytes bytes)
{
    for (std::uint8_t b : bytes) {
        if (b == '\r') {
            ParseLine();
            m_lineLength = 0;
        } else if (b != '\n') {
            StoreLineByte(m_line, m_lineLength, b);
        }
    }
}

void ReplyCollector::ParseLine()
{
    const SettingReply reply = ParseReplyLine(Bytes(m_line.data(), static_cast<size_t>(m_lineLength)));
    // The member that each reply fills, by SettingReply::Kind (Speed fills two).
    static constexpr std::array<int ModuleSettings::*, 6> kMembers{nullptr,
                                                                   &ModuleSettings::rate,
                                                                   &ModuleSettings::channel,
                                                                   &ModuleSettings::id,
                                                                   &ModuleSettings::da,
                                                                   &ModuleSettings::rp};
    const auto kind = static_cast<size_t>(reply.kind);
    // Kind 0 has no member, so an unrecognised line ends here, before the shift by kind - 1 below.
    if (!kMembers[kind])
        return;
    m_values.*kMembers[kind] = reply.value;
    if (reply.kind == SettingReply::Kind::Speed)
        m_values.parity = reply.parity;
    // Setting a bit twice changes nothing, so a repeated reply updates its value without counting
    // as another one.
    m_filled |= 1u << (kind - 1);
}

bool ReplyCollector::Complete() const
{
    return m_filled == kAllReplies;
}

std::optional<ModuleSettings> ReadSettings(PortSession& session, ReplyCollector& replies,
                                           std::chrono::milliseconds limit)
{
    // Must come before the request, or replies from an earlier read would satisfy Complete() at
    // once.
    replies.Reset();
    if (!session.Write(ReadRequestLine().View()))
        return std::nullopt;
    if (!session.WaitUntil([&] { return replies.Complete(); }, limit))
        return std::nullopt;
    return replies.Settings();
}

int WriteSettings(PortSession& session, const ModuleSettings& s, const std::function<void(const std::string&)>& sent)
{
    const std::array<CommandLine, kSettingLines> lines{IdLine(static_cast<unsigned>(s.id)),
                                                       DaLine(static_cast<unsigned>(s.da)), RpLine(s.rp),
                                                       ChannelLine(s.channel), SpeedLine(s.rate, s.parity)};
    static constexpr char kCutShort[] =
        "\nquorvane-cli: stopped in the middle of a setting write: the module may hold a partial setting; "
        "write it again\n";
    // Lives until the function returns, so the deferral also covers the pause after the last line.
    const StopDeferral wholeWrite(kCutShort);
    int written = 0;
    for (const CommandLine& line : lines) {
        if (!session.Write(line.View()))
            break;
        ++written;
        // The view ends with the CR, which the callback's text leaves off.
        const auto bytes = line.View();
        sent(std::string(bytes.begin(), bytes.end() - 1));
        // The module takes a line at a time; the dialog leaves it 100 ms for each.
        session.Pause(std::chrono::milliseconds(100));
    }
    return written;
}

Failure WhyNoAnswer(const PortSession& session, std::chrono::milliseconds limit)
{
    // Loss is tested first because a write that meets a hang-up sets both the lost flag and the
    // failure text.
    if (session.Lost())
        return {kExitNoPort, session.LostReason()};
    if (!session.WriteFailure().empty())
        return {kExitNoPort, "writing to " + session.Spec().Name() + " failed: " + session.WriteFailure()};
    // A stop also ends the wait early, so it must be ruled out before blaming a silent module.
    if (StopRequested())
        return {kExitStopped, "stopped before the module answered"};
    return {kExitNoAnswer, "the module on " + session.Spec().Name() + " did not answer within " +
                               std::to_string(limit.count()) + " ms (is it in setting mode at " +
                               std::to_string(session.Spec().baud) + " bit/s?)"};
}

std::string PartialWriteText(const std::string& port, int written)
{
    // With written = 0 the module received no complete line, so the partial-setting warning is
    // left out.
    return "writing to " + port + " failed after " + std::to_string(written) + " of " + std::to_string(kSettingLines) +
           " setting lines" + (written ? ": the module may hold a partial setting; write it again" : "");
}

std::vector<std::string> Differences(const ModuleSettings& from, const ModuleSettings& to)
{
    std::vector<std::string> out;
    for (const NumberSetting& key : kNumberSettings)
        if (from.*key.member != to.*key.member)
            out.push_back(std::string(key.name) + ": " + std::to_string(from.*key.member) + " -> " +
                          std::to_string(to.*key.member));
    // Compared as indexes but shown as speeds: rate 0 to 5 reads "uart_baud: 1200 -> 38400".
    if (from.rate != to.rate)
        out.push_back("uart_baud: " + std::to_string(from.Baud()) + " -> " + std::to_string(to.Baud()));
    // The std::string is needed: a literal plus a char would be pointer arithmetic.
    if (from.parity != to.parity)
        out.push_back(std::string("uart_parity: ") + from.ParityLetter() + " -> " + to.ParityLetter());
    return out;
}

std::string ReportText(const ModuleSettings& s)
{
    const std::string cp949 = EepromReportText(s.id, s.da, s.rp, s.Baud(), s.ParityLetter(), s.channel);
    return Cp949ToUtf8(cp949);
}

nlohmann::ordered_json ReadJson(const ModuleSettings& s)
{
    // The report names 219.000 MHz for every channel beyond the band's ten.
    const double mhz = 219.0 + (s.channel >= 0 && s.channel <= 9 ? 0.025 * s.channel : 0.0);
    // Channel 4 gives 219.1 and channel 15 gives 219.0. The parity letter is wrapped in a string
    // because a bare char would become a JSON number.
    return {{"id", s.id},
            {"master", s.IsMaster()},
            {"da", s.da},
            {"rp", s.rp},
            {"channel", s.channel},
            {"frequency_mhz", mhz},
            {"uart_baud", s.Baud()},
            {"uart_parity", std::string(1, s.ParityLetter())}};
}

} // namespace session
