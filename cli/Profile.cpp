/*
 * Writes module settings as profile JSON and reads them back. ReadProfileFile gets the raw text
 * and ParseProfile turns it into ModuleSettings; each returns either its value or a message, and
 * neither throws for a bad file. ParseProfile stops at the first problem, so settings come out
 * only when each key was present and accepted.
 */
#include "cli/Profile.h"

#include "cli/Arguments.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

// The parity letter is wrapped in a string because the JSON library would store a bare char as a
// number.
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
    // Value and message are both strings here, so the index alone tells them apart: 0 is the text,
    // 1 the message. Callers must go by the index too.
    if (fd < 0)
        return Parsed<std::string>(std::in_place_index<1>, std::strerror(errno));
    std::string text;
    std::string problem;
    struct stat st = {};
    // The open descriptor is examined, not the path, so the file that was checked is the one that
    // is read.
    if (::fstat(fd, &st) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = "not a regular file";
    } else {
        // Read one byte beyond the limit: a file that grows past it is refused as well.
        text.resize(kMaxProfileBytes + 1);
        size_t got = 0;
        // A read may deliver less than asked, so this goes on until end of file, an error or a
        // full buffer. With the limit of 65536 the buffer holds 65537: a file of exactly 65536
        // bytes passes, one byte more fills the buffer and is refused below.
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
    const auto noteKeys = [&](int /*depth*/, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            keys.emplace_back();
        } else if (event == Event::object_end && !keys.empty()) {
            keys.pop_back();
        } else if (event == Event::key && !keys.empty()) {
            auto& seen = keys.back();
            const std::string key = parsed.get<std::string>();
            // For {"id": 1, "id": 2} the second key is found in the list and repeated becomes
            // "id"; later repeats do not replace it.
            if (repeated.empty() && std::find(seen.begin(), seen.end(), key) != seen.end())
                repeated = key;
            seen.push_back(key);
        }
        return true;
    };
    // The last argument turns exceptions off: broken text gives a discarded value, tested below.
    const nlohmann::json doc = nlohmann::json::parse(text, noteKeys, false);
    // Tested before the syntax, so a repeated key is named even when the text after it is broken.
    if (!repeated.empty())
        return "the key \"" + repeated + "\" appears twice";
    if (doc.is_discarded() || !doc.is_object())
        return std::string("not a JSON object (or something follows it)");
    ModuleSettings s;
    // Unknown keys are looked for before missing ones, so a misspelt "chanel" is named itself
    // instead of being reported as a missing "channel".
    for (const auto& [key, value] : doc.items())
        if (key != "uart_baud" && key != "uart_parity" &&
            std::none_of(kNumberSettings.begin(), kNumberSettings.end(),
                         [&](const NumberSetting& k) { return key == k.name; }))
            return "unknown key \"" + key + "\"";
    for (const NumberSetting& key : kNumberSettings) {
        const auto it = doc.find(key.name);
        if (it == doc.end())
            return std::string("missing \"") + key.name + "\"";
        // 10.0 and "10" are no integers and are refused. An unsigned value too large for long long
        // turns negative in the conversion (18446744073709551615 becomes -1), so the test against
        // 0 catches it.
        if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > key.high)
            return std::string("\"") + key.name + "\" must be a whole number from 0 to " + std::to_string(key.high);
        s.*key.member = it->get<int>();
    }
    const auto baud = doc.find("uart_baud");
    if (baud == doc.end())
        return std::string("missing \"uart_baud\"");
    // Only an integer is passed on as its digits; the string "9600" becomes "?" so that it cannot
    // pass for the number.
    const Parsed<int> rate = ParseModuleBaud(baud->is_number_integer() ? baud->dump() : std::string("?"));
    // The option's name at the front of the message is replaced by the key's; this relies on the
    // message beginning with exactly "--uart-baud".
    if (const auto* message = std::get_if<std::string>(&rate))
        return "\"uart_baud\"" + message->substr(std::string_view("--uart-baud").size());
    s.rate = std::get<int>(rate);
    const auto parity = doc.find("uart_parity");
    if (parity == doc.end())
        return std::string("missing \"uart_parity\"");
    // This parser is told the key's name, so its message can be returned unchanged.
    const Parsed<int> letter =
        ParseParityLetter("\"uart_parity\"", parity->is_string() ? parity->get<std::string>() : parity->dump());
    if (const auto* message = std::get_if<std::string>(&letter))
        return *message;
    s.parity = std::get<int>(letter);
    return s;
}

} // namespace cli
