#include "sim/Replay.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace sim {

namespace {
// Caps each wait in run, so the stop flag, a PC opening the port and judge's deadlines are looked
// at about every 50 ms even when no unit is due.
constexpr auto kIdlePoll = std::chrono::milliseconds(50);

std::string Hex(std::span<const std::uint8_t> bytes)
{
    std::string text;
    char two[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%s%02X", text.empty() ? "" : " ", b);
        text += two;
    }
    return text;
}

std::string Describe(std::uint32_t number, const capture::Interface& interface)
{
    std::string text = std::to_string(number);
    if (!interface.name.empty())
        text += " " + interface.name;
    if (!interface.description.empty())
        text += " (" + interface.description + ")";
    return text;
}

std::string Seconds(std::chrono::milliseconds ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms.count()) / 1000.0);
    return text;
}
} // namespace

Replay::Replay(ReplayConfig config) : m_config(std::move(config))
{
    // The reader says only that it cannot open the file; the system says why.
    if (const int fd = ::open(m_config.file.c_str(), O_RDONLY | O_CLOEXEC); fd < 0)
        throw ReplayRefused("cannot open " + m_config.file.string() + ": " + std::strerror(errno));
    else
        ::close(fd);
    const capture::CaptureFile file = capture::ReadPcapng(m_config.file);
    if (!file.error.empty() && file.packets.empty())
        throw ReplayRefused(m_config.file.string() + ": " + file.error);
    if (file.interfaces.empty() && file.packets.empty())
        throw ReplayRefused(m_config.file.string() + ": holds no capture (an empty file, or one without interfaces)");
    if (!file.error.empty())
        Log("replay: " + m_config.file.string() + ": " + file.error + "; playing what came before");
    Load(file);
}

std::uint32_t Replay::ChooseInterface(const capture::CaptureFile& file) const
{
    const std::string name = m_config.file.string();
    std::vector<std::uint32_t> lines; // interfaces of the recorder's link type
    for (std::uint32_t i = 0; i < file.interfaces.size(); ++i)
        if (file.interfaces[i].linkType == capture::kLinkType)
            lines.push_back(i);
    if (m_config.interface) {
        const std::uint32_t chosen = *m_config.interface;
        if (chosen >= file.interfaces.size())
            throw ReplayRefused(name + ": no interface " + std::to_string(chosen) + " (the capture has " +
                                std::to_string(file.interfaces.size()) + ", numbered from 0)");
        if (file.interfaces[chosen].linkType != capture::kLinkType)
            throw ReplayRefused(name + ": interface " + std::to_string(chosen) + " has link type " +
                                std::to_string(file.interfaces[chosen].linkType) + ", not a serial line (" +
                                std::to_string(capture::kLinkType) + ")");
        return chosen;
    }
    if (lines.empty())
        throw ReplayRefused(name + ": no interface of link type " + std::to_string(capture::kLinkType) +
                            " (a serial line as Quorvane records it)");
    if (lines.size() > 1) {
        std::string choices;
        for (std::uint32_t i : lines)
            choices += "\n  --interface " + Describe(i, file.interfaces[i]);
        throw ReplayRefused(name + ": " + std::to_string(lines.size()) +
                            " serial-line interfaces; choose one:" + choices);
    }
    return lines.front();
}

void Replay::Load(const capture::CaptureFile& file)
{
    const std::uint32_t chosen = ChooseInterface(file);
    const capture::Direction play = m_config.playOutbound ? capture::Direction::Outbound : capture::Direction::Inbound;
    std::vector<const capture::Packet*> units;
    for (const capture::Packet& p : file.packets)
        if (p.interface == chosen && p.direction != capture::Direction::Unknown)
            units.push_back(&p);
    const std::string name = m_config.file.string();
    if (units.empty())
        throw ReplayRefused(name + ": no unit with a direction on interface " + std::to_string(chosen) +
                            " (an empty recording, or not one of Quorvane's)");
    const std::uint64_t first = units.front()->timestampUs;
    const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(kLongestRecording);
    for (std::size_t k = 0; k < units.size(); ++k) {
        const capture::Packet& p = *units[k];
        // A time before the first (a clock set back) plays at once. One beyond any recording
        // would overflow the clock; it is no recording's time.
        const std::uint64_t after = p.timestampUs >= first ? p.timestampUs - first : 0;
        if (after > static_cast<std::uint64_t>(longest.count()))
            throw ReplayRefused(name + ": unit " + std::to_string(k + 1) + " is stamped " +
                                std::to_string(after / 3'600'000'000ULL) +
                                " hours after the first; a recording spans at most " +
                                std::to_string(kLongestRecording.count()) + " hours");
        const std::chrono::microseconds at(static_cast<std::int64_t>(static_cast<double>(after) / m_config.speed));
        (p.direction == play ? m_play : m_expected).push_back({at, p.data});
    }
    if (m_play.empty() && !m_config.expect)
        throw ReplayRefused(name + ": nothing to play: no unit that the " +
                            (m_config.playOutbound ? std::string("PC") : std::string("module")) +
                            " sent on interface " + std::to_string(chosen));
    // With the PC's side expected, a capture that begins with the PC's unit begins when the
    // PC sends its first bytes: the PC's own timing (a pause after opening) is kept.
    m_pcFirst = m_config.expect && units.front()->direction != play;
}

void Replay::Log(const std::string& text) const
{
    if (m_config.log)
        m_config.log(text);
}

void Replay::ReportDropped()
{
    if (const std::size_t dropped = m_pty.TakeDropped())
        Log("replay: " + std::to_string(dropped) + " bytes for the PC dropped: it left more than " +
            std::to_string(Pty::kDefaultMaxPending / 1024) + " KiB unread");
}

int Replay::TakeFromPc(std::span<const std::uint8_t> bytes)
{
    int verdict = 0;
    // The PC's bytes as units, as a recording of its port would have them.
    m_splitter.Feed(bytes, [&](capture::UnitKind kind, std::span<const std::uint8_t> unit) {
        Log("replay: PC sent " + std::string(capture::UnitKindName(kind)) + " " + Hex(unit));
        if (!m_config.expect || verdict)
            return;
        if (m_matched >= m_expected.size()) {
            Log("replay: difference: the PC sent more than the capture's " + std::to_string(m_expected.size()) +
                " units: " + Hex(unit));
            verdict = 1;
            return;
        }
        const std::vector<std::uint8_t>& expected = m_expected[m_matched].bytes;
        if (!std::equal(unit.begin(), unit.end(), expected.begin(), expected.end())) {
            Log("replay: difference at the PC's unit " + std::to_string(m_matched + 1) + ": expected " + Hex(expected) +
                ", got " + Hex(unit));
            verdict = 1;
            return;
        }
        ++m_matched;
    });
    return verdict;
}

std::optional<int> Replay::Judge(Clock::time_point now)
{
    if (!m_opened)
        return std::nullopt;
    if (!m_played && m_start && m_next == m_play.size() && !m_pty.HasPending()) {
        m_played = now;
        Log("replay: all " + std::to_string(m_play.size()) + " units played" +
            (m_playedUnheard ? " (" + std::to_string(m_playedUnheard) + " of them while no PC had the port open)"
                             : std::string()));
    }
    if (!m_config.expect)
        return m_played ? std::optional<int>(0) : std::nullopt;
    if (m_matched < m_expected.size()) {
        // Before the PC's first bytes have started the clock, its first unit is due at the opening.
        const Clock::time_point due = m_start ? *m_start + m_expected[m_matched].at : *m_opened;
        if (now - due <= m_config.expectWait)
            return std::nullopt;
        Log("replay: difference at the PC's unit " + std::to_string(m_matched + 1) + ": expected " +
            Hex(m_expected[m_matched].bytes) + ", nothing came within " + Seconds(m_config.expectWait) +
            " of its time");
        return 1;
    }
    if (!m_matchedAll) {
        m_matchedAll = now;
        Log("replay: the PC sent all " + std::to_string(m_expected.size()) + " expected units");
    }
    if (!m_played || now - std::max(*m_played, *m_matchedAll) < m_config.extraWait)
        return std::nullopt;
    Log("replay: nothing more from the PC within " + Seconds(m_config.extraWait) + "; the replay matched");
    return 0;
}

int Replay::Run(const std::atomic<bool>& stop)
{
    Log("replay: " + std::to_string(m_play.size()) + " units to play" +
        (m_config.expect ? ", " + std::to_string(m_expected.size()) + " expected from the PC" : "") +
        "; waiting for the PC to open " + m_pty.SlavePath());
    bool connected = false;
    while (!stop) {
        auto now = Clock::now();
        const bool was = connected;
        connected = m_pty.PcConnected() || m_pty.Probe();
        if (connected && !m_opened) {
            m_opened = now;
            Log(m_pcFirst ? "replay: the PC opened the port; playing from its first unit"
                          : "replay: the PC opened the port; playing");
            if (!m_pcFirst)
                m_start = now;
        } else if (connected && !was) {
            Log("replay: the PC opened the port again");
        }
        if (was && !connected)
            Log("replay: the PC closed the port");
        // Units fall due also while no PC has the port: the recorded times run on.
        while (m_start && m_next < m_play.size() && *m_start + m_play[m_next].at <= now) {
            if (!m_pty.Write(m_play[m_next].bytes))
                ++m_playedUnheard;
            ++m_next;
        }
        ReportDropped();
        if (const std::optional<int> verdict = Judge(now))
            return *verdict;

        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kIdlePoll);
        if (m_start && m_next < m_play.size())
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*m_start + m_play[m_next].at - now));
        wait = std::max(wait, std::chrono::milliseconds(0));
        if (!m_pty.PcConnected()) {
            std::this_thread::sleep_for(wait);
            continue;
        }
        pollfd fd{m_pty.MasterFd(), static_cast<short>(POLLIN | (m_pty.HasPending() ? POLLOUT : 0)), 0};
        if (::poll(&fd, 1, static_cast<int>(wait.count())) <= 0)
            continue;
        if (fd.revents & POLLOUT)
            m_pty.Flush();
        if (fd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            ByteVector bytes;
            const bool hangUp = (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
            m_pty.ReadAvailable(bytes, hangUp);
            if (!bytes.empty() && !m_start)
                m_start = Clock::now();
            if (!bytes.empty() && TakeFromPc(bytes))
                return 1;
            if (hangUp && !m_pty.PcConnected())
                std::this_thread::sleep_for(kIdlePoll);
        }
    }
    return kStopped;
}

} // namespace sim
