/*
 * Connects to a network port in the background and hands the finished connection to one reopening
 * of the same path. Start begins the opening, Look is polled until it settles, and Lend parks the
 * port in a mutex-guarded slot shared by the whole process, where TakeLentPort collects it if the
 * path matches. A port not collected closes once the reopening returns.
 */
#include "platform/serial/NetworkTry.h"

#include "platform/core/MessageBox.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <utility>

namespace platform {
namespace {

// The port a try lends while the reopening it waited for runs.
struct Lent
{
    std::mutex mutex;
    std::string path;
    std::unique_ptr<port::Port> port;
};

Lent& TheLent()
{
    static Lent lent;
    return lent;
}

void SayWhy(const std::string& url, const std::string& why)
{
    std::fprintf(stderr, "%s: %s: %s\n", AfxGetAppName(), url.c_str(), why.c_str());
}

} // namespace

NetworkTry::State NetworkTry::Start(const std::string& url)
{
    Drop();
    m_url = url;
    const port::NetworkPort::Timeouts timeouts;
    // The same bound as a waited opening's: the I/O thread ends the opening within its own.
    m_backstop =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * timeouts.connectMs + timeouts.agreeMs + 1000);
    m_port = std::make_unique<port::NetworkPort>(timeouts);
    if (const port::PortStatus status = m_port->StartOpen(url); !status.Ok()) {
        SayWhy(url, status.text);
        m_port.reset();
        return m_state = State::Failed;
    }
    return m_state = State::Connecting;
}

NetworkTry::State NetworkTry::Look()
{
    if (m_state != State::Connecting)
        return m_state;
    if (m_port->Connected())
        return m_state = State::Connected;
    if (m_port->HungUp()) {
        // The empty span takes no bytes; the read only fetches the reason for the hang-up.
        if (const port::ReadResult r = m_port->Read(std::span<std::uint8_t>{}, 0); !r.status.text.empty())
            SayWhy(m_url, r.status.text);
    } else if (std::chrono::steady_clock::now() >= m_backstop) {
        SayWhy(m_url, m_url + ": the opening did not end in time");
    } else {
        return m_state;
    }
    m_port.reset();
    return m_state = State::Failed;
}

void NetworkTry::Lend(const std::function<void()>& reopen)
{
    Lent& lent = TheLent();
    {
        std::lock_guard guard(lent.mutex);
        lent.path = m_url;
        lent.port = std::move(m_port);
    }
    // Set before reopen runs, so that a Start made inside it keeps its own state.
    m_state = State::None;
    // Called without the lock: TakeLentPort locks the same non-recursive mutex and would deadlock.
    reopen();
    std::unique_ptr<port::Port> left; // closed outside the lock: the close joins its I/O thread
    {
        std::lock_guard guard(lent.mutex);
        left = std::move(lent.port);
    }
}

void NetworkTry::Drop()
{
    m_port.reset();
    m_state = State::None;
}

std::unique_ptr<port::Port> TakeLentPort(std::string_view path)
{
    Lent& lent = TheLent();
    std::lock_guard guard(lent.mutex);
    // A request for another path leaves the port in the slot.
    if (!lent.port || lent.path != path)
        return nullptr;
    // The move empties the slot, so a second caller gets null.
    return std::move(lent.port);
}

} // namespace platform
