// A replay of the module simulator (sim/Replay.h) on a thread of its own, its log kept, for
// tests that put a PC on its port.
#pragma once

#include "sim/Replay.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace simtest {

class ReplayPlayer
{
public:
    // Throws what the replay's constructor throws.
    explicit ReplayPlayer(sim::ReplayConfig config) : m_replay(hookLog(std::move(config)))
    {
        m_thread = std::thread([this] {
            m_verdict = m_replay.Run(m_stop);
            m_done = true;
        });
    }
    ~ReplayPlayer()
    {
        m_stop = true;
        m_thread.join();
    }
    ReplayPlayer(const ReplayPlayer&) = delete;
    ReplayPlayer& operator=(const ReplayPlayer&) = delete;

    const std::string& Path() const { return m_replay.SlavePath(); }
    // The verdict once the replay has ended by itself, or nothing when it still runs after limit.
    std::optional<int> Verdict(std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!m_done && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_done ? std::optional<int>(m_verdict.load()) : std::nullopt;
    }
    std::string Log()
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    // Waits until the log holds text, or the time is up; returns whether it does.
    bool WaitForLog(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Log().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    sim::ReplayConfig hookLog(sim::ReplayConfig config)
    {
        config.log = [this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_log += line + "\n";
        };
        return config;
    }

    std::mutex m_mutex;
    std::string m_log;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<int> m_verdict{sim::Replay::kStopped};
    sim::Replay m_replay;
    std::thread m_thread;
};

} // namespace simtest
