#include "cli/ManyPorts.h"

#include "cli/PortLines.h"
#include "session/ExitCode.h"
#include "session/JsonText.h"
#include "session/Stop.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace cli {

namespace {
using Clock = std::chrono::steady_clock;

// A network port's opening at its longest: the name lookup and the connection (5 s each),
// the server's agreement and the line settings' answers, with room to spare.
constexpr std::chrono::milliseconds kOpenBound{25000};
// What a session may still need after its last wait: the close drains the line and the
// figures go out.
constexpr std::chrono::milliseconds kEndBound{3000};
// After a stop: the sessions' own grace (the echoes in flight), then this long to let go.
constexpr std::chrono::milliseconds kLetGo{300};

// What the sessions and the run share. It lives as long as its last holder: a session given
// up keeps it (its lines, its code) while the run goes on without it.
struct Shared
{
    Shared(std::ostream& out, std::ostream& err, std::size_t count, std::function<int(std::size_t, Io)> one,
           PortOutput how)
        : out(out), err(err), one(std::move(one)), how(how), done(count), codes(count)
    {
    }
    LineSink out, err;
    const std::function<int(std::size_t, Io)> one;
    const PortOutput how;
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<bool> done;
    std::vector<int> codes;
};
} // namespace

bool PortsRun::AnyGivenUp() const
{
    return std::find(givenUp.begin(), givenUp.end(), true) != givenUp.end();
}

std::chrono::milliseconds SessionDeadline(std::chrono::milliseconds waits)
{
    return kOpenBound + waits + kEndBound;
}

PortsRun RunOnEachPort(std::span<const PortSpec> ports, const PortOutput& how, Io io,
                       const std::function<int(std::size_t, Io)>& one, std::chrono::milliseconds deadline)
{
    const auto start = Clock::now();
    const auto shared = std::make_shared<Shared>(io.out, io.err, ports.size(), one, how);
    std::vector<std::thread> sessions;
    sessions.reserve(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        sessions.emplace_back([shared, i, name = ports[i].Name()] {
            const PortOutput& how = shared->how;
            int code = kExitOk;
            {
                PortLines outLines(shared->out, how.prefixOutput ? name : std::string(), PortLines::Kind::Output);
                PortLines errLines(shared->err, name, PortLines::Kind::Messages);
                std::ostream portOut(&outLines), portErr(&errLines);
                code = shared->one(i, Io{portOut, portErr});
                if (how.errorObjects && code != kExitOk && !outLines.WroteAnything())
                    portOut << JsonText({{"port", name}, {"exit", code}, {"error", errLines.FirstMessage()}}) << "\n";
            }
            const std::lock_guard lock(shared->mutex);
            shared->codes[i] = code;
            shared->done[i] = true;
            shared->ended.notify_all();
        });
    }

    PortsRun run;
    run.givenUp.assign(ports.size(), false);
    {
        std::unique_lock lock(shared->mutex);
        const auto allDone = [&] {
            return std::find(shared->done.begin(), shared->done.end(), false) == shared->done.end();
        };
        while (!allDone() && Clock::now() < start + deadline) {
            if (const auto age = StopAge(); age && *age >= kStopGrace + kLetGo)
                break;
            // In slices: a stop is seen here by its age, not by a wake-up.
            shared->ended.wait_for(lock, std::chrono::milliseconds(50));
        }
        for (std::size_t i = 0; i < ports.size(); ++i) {
            if (shared->done[i]) {
                run.worst = WorseExit(run.worst, shared->codes[i]);
                continue;
            }
            run.givenUp[i] = true;
            const bool stopped = StopAge().has_value();
            const int code = stopped ? kExitStopped : kExitNoPort;
            const std::string name = ports[i].Name();
            const std::string message =
                stopped ? "stopped, but the session did not end within " +
                              std::to_string((kStopGrace + kLetGo).count()) + " ms of the stop; given up"
                        : "the session did not end by its deadline (" +
                              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(deadline).count()) +
                              " s): the port keeps a call from returning; given up";
            shared->err.Put("quorvane-cli: " + name + ": " + message + "\n");
            if (how.errorObjects)
                shared->out.Put(JsonText({{"port", name}, {"exit", code}, {"error", message}}) + "\n");
            run.worst = WorseExit(run.worst, code);
        }
    }
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        if (run.givenUp[i])
            sessions[i].detach();
        else
            sessions[i].join();
    }
    return run;
}

int LeaveGivenUpSessions(const PortsRun& run, int code, Io io)
{
    if (!run.AnyGivenUp())
        return code;
    io.out.flush();
    io.err.flush();
    std::fflush(nullptr);
    // A thread is still inside a call of its port's: no destructor may run under it.
    std::_Exit(code);
}

} // namespace cli
