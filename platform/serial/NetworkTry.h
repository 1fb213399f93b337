// A try to reach a lost network port again, made before the port is opened again: the
// dialog's device watcher (platform/serial/DeviceWatcher.h) connects first and has the
// dialog reopen the port only once the connection is made. While a try's connection is
// being made, and after it failed, the dialog still shows the port as lost: no open port,
// no buttons whose writes would wait for a connection that may never come.
//
// - Start opens a port::NetworkPort in the background (StartOpen); Look says where that
//   opening stands and never waits. A try that fails says why on standard error, as a
//   network port that goes away does.
// - Lend hands the connected port to CreateFileA (platform/serial/Serial.h) of the same
//   path while the caller's reopening runs: CreateFileA takes it as it is instead of
//   connecting again, so a try is one connection to the server (each connection makes a
//   server such as ser2net open its device, which raises DTR and RTS). A port that the
//   reopening did not take is closed after it.
//
// User-interface thread, except TakeLentPort.
#pragma once

#include "port/NetworkPort.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class NetworkTry
{
public:
    enum class State {
        None,       // no try (none started, lent, or dropped)
        Connecting, // the background opening runs
        Connected,  // the connection is made (for rfc2217:// the server took the COM-PORT-OPTION)
        Failed,     // the opening failed; the port is closed
    };

    NetworkTry() = default;
    ~NetworkTry() = default;
    NetworkTry(const NetworkTry&) = delete;
    NetworkTry& operator=(const NetworkTry&) = delete;

    // Starts connecting to url (rfc2217://, tcp://), ending a try still under way.
    // Connecting, or Failed at once when the opening cannot start (a malformed URL; the
    // reason on standard error).
    State Start(const std::string& url);
    // Where the try stands. An opening that has not ended long after its own bounds
    // (lookup, connection and agreement) is ended here as Failed, as a backstop.
    State Look();
    // Lends the connected port to CreateFileA of the try's URL while reopen runs; the try is
    // over afterwards (None), the port taken or closed.
    void Lend(const std::function<void()>& reopen);
    // Ends the try; its connection, made or not, closes.
    void Drop();

private:
    std::unique_ptr<port::NetworkPort> m_port;
    std::string m_url;
    std::chrono::steady_clock::time_point m_backstop;
    State m_state = State::None;
};

// The port a try lends for path right now (NetworkTry::Lend), taken from it; null when
// none is lent, and CreateFileA opens a port of its own. Any thread.
std::unique_ptr<port::Port> TakeLentPort(std::string_view path);

} // namespace platform
