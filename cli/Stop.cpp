#include "cli/Stop.h"

#include "cli/ExitCode.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace cli {

namespace {
std::atomic<bool> g_stop = false;
std::atomic<int> g_deferrals = 0;
std::atomic<const char*> g_cutShortMessage = nullptr;

// Only async-signal-safe calls here: write and _exit.
extern "C" void OnStopSignal(int signal)
{
    if (!g_stop.exchange(true))
        return;
    if (const char* message = g_cutShortMessage.load()) {
        (void)!write(STDERR_FILENO, message, std::strlen(message));
        _exit(kExitStopped);
    }
    _exit(kSignalExitBase + signal);
}
} // namespace

void RequestStop()
{
    g_stop = true;
}

bool StopRequested()
{
    return g_stop && g_deferrals == 0;
}

void ClearStopRequest()
{
    g_stop = false;
}

StopDeferral::StopDeferral(const char* cutShortMessage) : m_previousMessage(g_cutShortMessage.load())
{
    ++g_deferrals;
    if (cutShortMessage)
        g_cutShortMessage = cutShortMessage;
}

StopDeferral::~StopDeferral()
{
    g_cutShortMessage = m_previousMessage;
    --g_deferrals;
}

void InstallStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking call (an open of a FIFO, a read) returns EINTR on the first
    // signal, and the second one ends the program in any case.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace cli
