/*
 * Moves a module's settings between three forms: the serial lines of the module, the
 * ModuleSettings struct, and JSON. Reading resets a ReplyCollector, sends the request and waits
 * until the collector has seen each kind of reply; the received bytes must be passed to Feed by
 * whoever owns the session's input, as ReadSettings does not do it. Writing sends the lines one by
 * one with a pause after each. A profile goes through ReadProfileFile, which vets the file, and
 * then ParseProfile, which vets the content, so that settings taken from it are complete and in
 * range.
 */
#include "cli/ModuleSettings.h"

#include "cli/PortSession.h"
#include "protocol/Cp949Text.h"
#include "protocol/EepromReport.h"
#include "protocol/SettingCommands.h"
#include "protocol/SettingReply.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace protocol;

namespace cli {

namespace {
constexpr std::string_view kParityLetters = "NOE";
// Bits 0 to 4, one for each of the reply kinds 1 to 5.
constexpr unsigned kAllReplies = 0x1F;

// The profile's keys with their ranges; uart_baud and uart_parity are checked by name.
struct NumberKey
{
    const char* name;
    int ModuleSettings::*member;
    int high;
};
constexpr std::array<NumberKey, 4> kNumberKeys{{
    {"id", &ModuleSettings::id, 255},
    {"da", &ModuleSettings::da, 255},
    {"rp", &ModuleSettings::rp, 255},
    {"channel", &ModuleSettings::channel, 19},
}};
} // namespace

// rate must be a valid index of the table, as it is not checked here; ParseProfile gets it from
// ParseModuleBaud.
int ModuleSettings::Baud() const
{
    return kModuleBaud[static_cast<size_t>(rate)];
}

char ModuleSettings::ParityLetter() const
{
    return kParityLetters[static_cast<size_t>(parity)];
}

// Equal addresses are not enough: 10/10 and 0/0 are masters, while 5/5 and 255/255 are not.
bool ModuleSettings::IsMaster() const
{
    return id == da && id != 255 && !(id >= 1 && id <= 7);
}

// Clearing the mask is enough: a bit is set again only after its member has been overwritten, so a
// complete set holds no value from before the reset.
void ReplyCollector::Reset()
{
    m_filled = 0;
}

// A line may arrive in pieces: what has come before the CR stays in m_line until a later call
// brings the rest.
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
    // Kind 0 has no member: such a line changes neither the values nor the mask.
    if (!kMembers[kind])
        return;
    m_values.*kMembers[kind] = reply.value;
    if (reply.kind == SettingReply::Kind::Speed)
        m_values.parity = reply.parity;
    // Kind 1 sets bit 0 and kind 5 sets bit 4. A repeated reply replaces the value and leaves the
    // mask as it is, so five replies of one kind do not make a complete set.
    m_filled |= 1u << (kind - 1);
}

bool ReplyCollector::Complete() const
{
    return m_filled == kAllReplies;
}

std::optional<ModuleSettings> ReadSettings(PortSession& session, ReplyCollector& replies,
                                           std::chrono::milliseconds limit)
{
    // Reset comes before the request: bits left from an earlier read would end the wait at once,
    // and a reset after the write could wipe out a quick answer.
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
    // Lives until the function returns, so it covers the pause after the last line too.
    const StopDeferral wholeWrite(kCutShort);
    int written = 0;
    for (const CommandLine& line : lines) {
        // After a failed write the remaining lines are not tried; the caller learns of it from a
        // count below kSettingLines.
        if (!session.Write(line.View()))
            break;
        ++written;
        const auto bytes = line.View();
        sent(std::string(bytes.begin(), bytes.end() - 1));
        // The module takes a line at a time; the dialog leaves it 100 ms for each.
        session.Pause(std::chrono::milliseconds(100));
    }
    return written;
}

// The order is fixed: id, da, rp, channel, then speed and parity, which are compared as indexes
// but shown as bit/s and letter. Equal settings give an empty list.
std::vector<std::string> Differences(const ModuleSettings& from, const ModuleSettings& to)
{
    std::vector<std::string> out;
    for (const NumberKey& key : kNumberKeys)
        if (from.*key.member != to.*key.member)
            out.push_back(std::string(key.name) + ": " + std::to_string(from.*key.member) + " -> " +
                          std::to_string(to.*key.member));
    if (from.rate != to.rate)
        out.push_back("uart_baud: " + std::to_string(from.Baud()) + " -> " + std::to_string(to.Baud()));
    if (from.parity != to.parity)
        out.push_back(std::string("uart_parity: ") + from.ParityLetter() + " -> " + to.ParityLetter());
    return out;
}

std::string ReportText(const ModuleSettings& s)
{
    const std::string cp949 = EepromReportText(s.id, s.da, s.rp, s.Baud(), s.ParityLetter(), s.channel);
    return Cp949ToUtf8(cp949);
}

// Channel 3 gives 219.0 + 0.025 * 3 = 219.075 MHz, channel 12 plain 219.0.
nlohmann::ordered_json ReadJson(const ModuleSettings& s)
{
    // The report names 219.000 MHz for every channel beyond the band's ten.
    const double mhz = 219.0 + (s.channel >= 0 && s.channel <= 9 ? 0.025 * s.channel : 0.0);
    return {{"id", s.id},
            {"master", s.IsMaster()},
            {"da", s.da},
            {"rp", s.rp},
            {"channel", s.channel},
            {"frequency_mhz", mhz},
            {"uart_baud", s.Baud()},
            {"uart_parity", std::string(1, s.ParityLetter())}};
}

// Has exactly the keys that ParseProfile demands. The master flag and the frequency of ReadJson
// are derived values, and ParseProfile would refuse them as unknown keys.
nlohmann::ordered_json ProfileJson(const ModuleSettings& s)
{
    return {{"id", s.id},
            {"da", s.da},
            {"rp", s.rp},
            {"channel", s.channel},
            {"uart_baud", s.Baud()},
            {"uart_parity", std::string(1, s.ParityLetter())}};
}

Parsed<std::string> ReadProfileFile(const std::string& path)
{
    // Without blocking: opening a FIFO would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // Text and message are both strings here, so the alternative has to be chosen by index: 0 for
    // the text, 1 for the message.
    if (fd < 0)
        return Parsed<std::string>(std::in_place_index<1>, std::strerror(errno));
    std::string text;
    std::string problem;
    struct stat st = {};
    // Asks about the open descriptor rather than the path, so the answer holds for the very file
    // that is read below, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = "not a regular file";
    } else {
        // Read one byte beyond the limit: a file that grows past it is refused as well.
        text.resize(kMaxProfileBytes + 1);
        size_t got = 0;
        // One read may return less than was asked for, so the loop goes on until the end of the
        // file, an error or a full buffer.
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                problem = std::strerror(errno);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        // Cuts the buffer down to what was read. A file of 65536 bytes passes; one more byte makes
        // got 65537 and is refused.
        text.resize(got);
        if (problem.empty() && got > kMaxProfileBytes)
            problem = "larger than " + std::to_string(kMaxProfileBytes / 1024) + " KB";
    }
    ::close(fd);
    if (!problem.empty())
        return Parsed<std::string>(std::in_place_index<1>, problem);
    return Parsed<std::string>(std::in_place_index<0>, std::move(text));
}

Parsed<ModuleSettings> ParseProfile(const std::string& text)
{
    // The parser takes a NUL for the end of the text: what follows one would go unread.
    if (text.find('\0') != std::string::npos)
        return std::string("a NUL byte in the file");
    // Each object's keys so far, innermost last: a repeated key is refused rather than the
    // parser's "last one wins".
    std::vector<std::vector<std::string>> keys;
    std::string repeated;
    // Runs for each parse event. Nested objects have their own lists, so {"id": {"id": 1}} is no
    // repetition, while {"id": 1, "id": 2} is. Only the first repeated key is kept for the
    // message.
    const auto noteKeys = [&](int /*depth*/, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            keys.emplace_back();
        } else if (event == Event::object_end && !keys.empty()) {
            keys.pop_back();
        } else if (event == Event::key && !keys.empty()) {
            auto& seen = keys.back();
            const std::string key = parsed.get<std::string>();
            if (repeated.empty() && std::find(seen.begin(), seen.end(), key) != seen.end())
                repeated = key;
            seen.push_back(key);
        }
        // True keeps the value in the document; false would drop it.
        return true;
    };
    // The last argument turns exceptions off: bad syntax gives a discarded value, tested below.
    const nlohmann::json doc = nlohmann::json::parse(text, noteKeys, false);
    if (!repeated.empty())
        return "the key \"" + repeated + "\" appears twice";
    if (doc.is_discarded() || !doc.is_object())
        return std::string("not a JSON object (or something follows it)");
    ModuleSettings s;
    // Unknown keys are reported before missing ones, so a misspelt key is named itself. An empty
    // object passes this loop and fails on the missing "id".
    for (const auto& [key, value] : doc.items())
        if (key != "uart_baud" && key != "uart_parity" &&
            std::none_of(kNumberKeys.begin(), kNumberKeys.end(), [&](const NumberKey& k) { return key == k.name; }))
            return "unknown key \"" + key + "\"";
    for (const NumberKey& key : kNumberKeys) {
        const auto it = doc.find(key.name);
        if (it == doc.end())
            return std::string("missing \"") + key.name + "\"";
        // The type is tested first, so 10.0 and "10" are refused. The range is compared as long
        // long before the value is narrowed to int: 4294967297 would otherwise pass as 1.
        if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > key.high)
            return std::string("\"") + key.name + "\" must be a whole number from 0 to " + std::to_string(key.high);
        s.*key.member = it->get<int>();
    }
    const auto baud = doc.find("uart_baud");
    if (baud == doc.end())
        return std::string("missing \"uart_baud\"");
    // The parser for the command-line option wants text: 9600 is handed over as "9600", and a
    // value that is not an integer as "?".
    const Parsed<int> rate = ParseModuleBaud(baud->is_number_integer() ? baud->dump() : std::string("?"));
    // The message begins with the option's name, which is cut off and replaced by the profile's
    // key.
    if (const auto* message = std::get_if<std::string>(&rate))
        return "\"uart_baud\"" + message->substr(std::string_view("--uart-baud").size());
    s.rate = std::get<int>(rate);
    const auto parity = doc.find("uart_parity");
    if (parity == doc.end())
        return std::string("missing \"uart_parity\"");
    // A value that is no string is passed as its JSON text, so 5 is judged as "5".
    const Parsed<int> letter =
        ParseParityLetter("\"uart_parity\"", parity->is_string() ? parity->get<std::string>() : parity->dump());
    if (const auto* message = std::get_if<std::string>(&letter))
        return *message;
    s.parity = std::get<int>(letter);
    return s;
}

} // namespace cli
