#include "sim/Simulator.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace sim {

namespace {

// The longest poll() wait even with nothing scheduled: a safety net, not a tick.
constexpr int kMaxWaitMs = 60'000;

} // namespace

std::filesystem::path EepromFileFor(const std::filesystem::path& stateDir, std::size_t number)
{
    return stateDir / ("module" + std::to_string(number) + ".eeprom");
}

Simulator::Simulator(SimulatorConfig config)
    : m_config(std::move(config)), m_radio(m_config.radio, m_timers, m_config.log)
{
    std::error_code ec;
    std::filesystem::create_directories(m_config.stateDir, ec);
    if (ec) {
        std::cerr << "quorvane-sim: cannot create state directory " << m_config.stateDir << ": " << ec.message()
                  << '\n';
    }
    RemoveStaleTemporaryFiles(m_config.stateDir);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    for (int fd : pipeFds) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    try {
        for (std::size_t i = 0; i < m_config.modules.size(); ++i) {
            // A read, a write or a probe may find the PC gone; the loop serves it after the
            // read or the timer task that made the look, not inside the module's own call.
            auto pty = std::make_unique<Pty>([this, i] { m_gone.push_back(i); });
            Pty* raw = pty.get();
            ModuleSetup setup{EepromFileFor(m_config.stateDir, i + 1), m_config.modules[i].factory,
                              m_config.modules[i].autoAnswer, m_config.pcIdleReset};
            auto module = std::make_unique<Module>(
                i + 1, setup, m_radio, [raw](std::span<const std::uint8_t> b) { raw->Write(b); }, m_config.log,
                [raw] { return raw->Probe(); });
            m_radio.Attach(*module);
            m_ptys.push_back(std::move(pty));
            m_modules.push_back(std::move(module));
        }
    } catch (...) {
        ::close(m_wakeRead);
        ::close(m_wakeWrite);
        throw;
    }
    m_watching.assign(m_ptys.size(), false);
    for (std::size_t i = 0; i < m_ptys.size(); ++i) {
        if (!m_ptys[i]->PcConnected()) {
            WatchForOpener(i);
        }
    }
}

Simulator::~Simulator()
{
    Stop();
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

void Simulator::Start()
{
    if (!m_thread.joinable()) {
        m_stopping = false;
        m_thread = std::thread([this] { Loop(); });
    }
}

void Simulator::Stop()
{
    if (!m_thread.joinable()) {
        return;
    }
    m_stopping = true;
    const char byte = 1;
    // The pipe is non-blocking: when it is full, a wake-up is pending already.
    [[maybe_unused]] ssize_t n = ::write(m_wakeWrite, &byte, 1);
    m_thread.join();
}

void Simulator::WatchForOpener(std::size_t i)
{
    // One watch per port: a write may find the PC back before the watch does, and the port
    // may be lost again before the watch's next look.
    if (m_watching[i]) {
        return;
    }
    m_watching[i] = true;
    m_timers.ScheduleAfter(m_config.reopenPoll, [this, i] {
        m_watching[i] = false;
        if (!m_ptys[i]->PcConnected() && !m_ptys[i]->Probe()) {
            WatchForOpener(i);
        }
    });
}

void Simulator::ServeGone()
{
    std::vector<std::size_t> gone;
    gone.swap(m_gone);
    for (std::size_t i : gone) {
        m_modules[i]->PcGone();
        WatchForOpener(i);
    }
}

void Simulator::ReportDropped()
{
    for (std::size_t i = 0; i < m_ptys.size(); ++i) {
        const std::size_t dropped = m_ptys[i]->TakeDropped();
        if (dropped == 0) {
            continue;
        }
        const std::string text = "module " + std::to_string(i + 1) + ": " + std::to_string(dropped) +
                                 " bytes for the PC dropped: it left more than " +
                                 std::to_string(Pty::kDefaultMaxPending / 1024) + " KiB unread";
        // A loss is said also when the traffic log is off.
        if (m_config.log) {
            m_config.log(text);
        } else {
            std::cerr << "quorvane-sim: " << text << '\n';
        }
    }
}

void Simulator::Loop()
{
    std::vector<pollfd> fds;
    std::vector<std::size_t> owners; // module index of fds[k + 1]
    ByteVector input;
    while (!m_stopping.load()) {
        fds.assign(1, pollfd{m_wakeRead, POLLIN, 0});
        owners.clear();
        for (std::size_t i = 0; i < m_ptys.size(); ++i) {
            if (m_ptys[i]->PcConnected()) {
                const short events = POLLIN | (m_ptys[i]->HasPending() ? POLLOUT : 0);
                fds.push_back(pollfd{m_ptys[i]->MasterFd(), events, 0});
                owners.push_back(i);
            }
        }
        int timeout = kMaxWaitMs;
        if (auto next = m_timers.TimeToNext()) {
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next).count();
            timeout = static_cast<int>(std::min<decltype(ms)>(ms, kMaxWaitMs));
        }
        int r = ::poll(fds.data(), fds.size(), timeout);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::cerr << "quorvane-sim: poll: " << std::strerror(errno) << "; the simulator stops\n";
            return;
        }
        if (fds[0].revents) {
            char drain[64];
            while (::read(m_wakeRead, drain, sizeof drain) > 0) {
            }
        }
        for (std::size_t k = 0; k < owners.size(); ++k) {
            short ev = fds[k + 1].revents;
            if (ev == 0) {
                continue;
            }
            std::size_t i = owners[k];
            if (ev & POLLOUT) {
                m_ptys[i]->Flush();
            }
            if (ev & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
                input.clear();
                m_ptys[i]->ReadAvailable(input, (ev & (POLLHUP | POLLERR | POLLNVAL)) != 0);
                // The PC's last bytes are taken before its going is served.
                m_modules[i]->FromPc(input, m_timers.Now());
            }
            ServeGone();
        }
        // A radio delivery's write may find the PC gone too.
        m_timers.RunDue();
        ServeGone();
        ReportDropped();
    }
}

} // namespace sim
