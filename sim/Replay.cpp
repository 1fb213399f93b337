#include "sim/Replay.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <thread>

namespace quorvane::sim {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kIdlePoll = std::chrono::milliseconds(50);

std::string hex(std::span<const std::uint8_t> bytes)
{
    std::string text;
    char two[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%s%02X", text.empty() ? "" : " ", b);
        text += two;
    }
    return text;
}
} // namespace

Replay::Replay(ReplayConfig config) : m_config(std::move(config))
{
    const capture::CaptureFile file = capture::ReadPcapng(m_config.file);
    if (!file.error.empty() && file.packets.empty())
        throw std::runtime_error(m_config.file.string() + ": " + file.error);
    if (!file.error.empty())
        log("replay: " + m_config.file.string() + ": " + file.error + "; playing what came before");
    const capture::Direction play = m_config.playOutbound ? capture::Direction::Outbound : capture::Direction::Inbound;
    const std::uint64_t first = file.packets.empty() ? 0 : file.packets.front().timestampUs;
    // With the PC's side expected, a capture that begins with the PC's unit begins when the
    // PC sends its first bytes: the PC's own timing (a pause after opening) is kept.
    m_pcFirst = m_config.expect && !file.packets.empty() && file.packets.front().direction != play &&
                file.packets.front().direction != capture::Direction::Unknown;
    for (const capture::Packet& p : file.packets) {
        const auto at = std::chrono::microseconds(p.timestampUs >= first ? p.timestampUs - first : 0);
        if (p.direction == play)
            m_play.push_back(
                {std::chrono::microseconds(static_cast<std::int64_t>(at.count() / m_config.speed)), p.data});
        else if (p.direction != capture::Direction::Unknown)
            m_expected.push_back(p.data);
    }
}

void Replay::log(const std::string& text) const
{
    if (m_config.log)
        m_config.log(text);
}

int Replay::takeFromPc(std::span<const std::uint8_t> bytes)
{
    int verdict = 0;
    // The PC's bytes as units, as a recording of its port would have them.
    m_splitter.Feed(bytes, [&](capture::UnitKind kind, std::span<const std::uint8_t> unit) {
        log("replay: PC sent " + std::string(capture::UnitKindName(kind)) + " " + hex(unit));
        if (!m_config.expect || verdict)
            return;
        if (m_matched >= m_expected.size()) {
            log("replay: difference: the PC sent more than the capture's " + std::to_string(m_expected.size()) +
                " units: " + hex(unit));
            verdict = 1;
        } else if (!std::equal(unit.begin(), unit.end(), m_expected[m_matched].begin(), m_expected[m_matched].end())) {
            log("replay: difference at the PC's unit " + std::to_string(m_matched + 1) + ": expected " +
                hex(m_expected[m_matched]) + ", got " + hex(unit));
            verdict = 1;
        } else {
            ++m_matched;
        }
    });
    return verdict;
}

int Replay::run(const std::atomic<bool>& stop)
{
    log("replay: " + std::to_string(m_play.size()) + " units to play" +
        (m_config.expect ? ", " + std::to_string(m_expected.size()) + " expected from the PC" : "") +
        "; waiting for the PC to open " + m_pty.slavePath());
    bool opened = false;
    std::optional<Clock::time_point> start;
    std::optional<Clock::time_point> played;
    std::size_t next = 0;
    while (!stop) {
        if (!m_pty.pcConnected() && !m_pty.probe()) {
            std::this_thread::sleep_for(kIdlePoll);
            continue;
        }
        const auto now = Clock::now();
        if (!opened) {
            opened = true;
            log(m_pcFirst ? "replay: the PC opened the port; playing from its first unit"
                          : "replay: the PC opened the port; playing");
            if (!m_pcFirst)
                start = now;
        }
        while (start && next < m_play.size() && *start + m_play[next].at <= now) {
            m_pty.write(m_play[next].bytes);
            ++next;
        }
        if (start && next == m_play.size() && !played) {
            played = now;
            log("replay: all " + std::to_string(m_play.size()) + " units played");
        }
        if (played) {
            if (!m_config.expect)
                return 0;
            if (m_matched == m_expected.size()) {
                log("replay: the PC sent all " + std::to_string(m_expected.size()) + " expected units");
                return 0;
            }
            if (now - *played > m_config.expectWait) {
                log("replay: difference at the PC's unit " + std::to_string(m_matched + 1) + ": expected " +
                    hex(m_expected[m_matched]) + ", nothing came");
                return 1;
            }
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kIdlePoll);
        if (start && next < m_play.size())
            wait =
                std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(*start + m_play[next].at - now));
        pollfd fd{m_pty.masterFd(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
        if (ready > 0) {
            Bytes bytes;
            const bool hangUp = (fd.revents & POLLHUP) != 0;
            m_pty.readAvailable(bytes, hangUp);
            if (!bytes.empty() && !start)
                start = Clock::now();
            if (!bytes.empty() && takeFromPc(bytes))
                return 1;
            if (hangUp && !m_pty.pcConnected())
                std::this_thread::sleep_for(kIdlePoll);
        }
    }
    return 0;
}

} // namespace quorvane::sim
