// quorvane-sim: simulated Ostrel modules on pseudo-terminals, for trying Quorvane without
// hardware. See sim/README.md.
#include "sim/AtomicFile.h"
#include "sim/LogWriter.h"
#include "sim/Options.h"
#include "sim/Simulator.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <unistd.h>

using namespace sim;

namespace {

// Written whole (WriteFileAtomically), so that a script waiting for the file never reads half
// of it, and nothing another user planted beside it is followed or reused.
bool WriteInfoFile(const std::string& path, const std::vector<std::string>& slavePaths)
{
    std::string text;
    for (std::size_t i = 0; i < slavePaths.size(); ++i) {
        text += "QUORVANE_COM" + std::to_string(i + 1) + '=' + slavePaths[i] + '\n';
    }
    if (int err = WriteFileAtomically(path, text, false)) {
        std::cerr << "quorvane-sim: cannot write " << path << ": " << std::strerror(err) << '\n';
        return false;
    }
    return true;
}

std::string RoleText(const Settings& s)
{
    return IsMasterStation(s) ? "master station" : "slave";
}

// --replay: one module playing a capture. With --expect the program ends with the replay's
// verdict, and a stop signal that comes first is no pass (128 + the signal's number); without,
// the port stays open after the last unit until SIGINT or SIGTERM.
int RunReplay(ProgramOptions& options, LogWriter& out)
{
    ReplayConfig config = *options.replay;
    if (!options.quiet) {
        config.log = [&out](const std::string& line) { out.Write(line); };
    }
    Replay replay(config);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    out.Write("quorvane-sim: replaying " + config.file.string() + ", PC side " + replay.SlavePath());
    out.Write("    QUORVANE_COM1=" + replay.SlavePath());
    if (!options.infoFile.empty() && !WriteInfoFile(options.infoFile, {replay.SlavePath()})) {
        return 1;
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    int verdict = Replay::kStopped;
    std::thread player([&] {
        verdict = replay.Run(stop);
        done = true;
    });
    int stoppedBy = 0;
    for (;;) {
        const timespec tick{0, 100'000'000};
        const int sig = sigtimedwait(&stopSignals, nullptr, &tick);
        if (sig > 0) {
            stoppedBy = sig;
            break;
        }
        if (done && config.expect) {
            break;
        }
    }
    stop = true;
    player.join();
    if (verdict != Replay::kStopped) {
        if (stoppedBy) {
            out.Write(std::string("quorvane-sim: stopped (") + strsignal(stoppedBy) + ")");
        }
        return verdict;
    }
    if (config.expect) {
        out.Write(std::string("quorvane-sim: stopped (") + strsignal(stoppedBy) + ") before the verdict");
        return 128 + stoppedBy;
    }
    out.Write(std::string("quorvane-sim: stopped (") + strsignal(stoppedBy) + ")");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = ParseOptions(args, [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    });
    if (!parsed.error.empty()) {
        std::cerr << "quorvane-sim: " << parsed.error << "\nTry 'quorvane-sim --help'.\n";
        return 2;
    }
    ProgramOptions& options = parsed.options;
    if (options.help) {
        std::cout << UsageText();
        return 0;
    }
    if (options.version) {
        std::cout << VersionText();
        return 0;
    }
    // A log reader that goes away must not end the simulator: the log writer sees its write
    // fail and drops the log from then on, and the modules go on.
    std::signal(SIGPIPE, SIG_IGN);
    LogWriter out(STDOUT_FILENO);
    if (!options.quiet) {
        options.config.log = [&out](const std::string& line) { out.Write(line); };
    }

    try {
        if (options.replay) {
            return RunReplay(options, out);
        }
        // Start-up (pseudo-terminals, EEPROM files) runs while SIGINT and SIGTERM still have
        // their default action, so that they end a start-up that hangs.
        Simulator sim(options.config);
        // From here on they wait for sigwait() below; the loop's thread inherits the mask.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        sim.Start();
        out.Write("quorvane-sim: " + std::to_string(sim.ModuleCount()) +
                  (sim.ModuleCount() == 1 ? " module" : " modules") + ", EEPROM files in " +
                  options.config.stateDir.string());
        for (std::size_t i = 0; i < sim.ModuleCount(); ++i) {
            Settings s = sim.GetSettings(i);
            std::string n = std::to_string(i + 1);
            out.Write("module " + n + ": " + FormatSettingsList(s) + " (" + RoleText(s) +
                      (options.config.modules[i].autoAnswer ? ", answers every packet" : "") + "), PC side " +
                      sim.SlavePath(i));
            out.Write("    QUORVANE_COM" + n + '=' + sim.SlavePath(i));
        }
        out.Write("Stop with Ctrl+C.");
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < sim.ModuleCount(); ++i) {
            paths.push_back(sim.SlavePath(i));
        }
        if (!options.infoFile.empty() && !WriteInfoFile(options.infoFile, paths)) {
            return 1;
        }
        int sig = 0;
        sigwait(&stopSignals, &sig);
        sim.Stop();
        out.Write(std::string("quorvane-sim: stopped (") + strsignal(sig) + ")");
    } catch (const ReplayRefused& e) {
        std::cerr << "quorvane-sim: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "quorvane-sim: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
