// quorvane-sim: simulated Ostrel modules on pseudo-terminals, for trying Quorvane without
// hardware. See sim/README.md.
#include "sim/Options.h"
#include "sim/Simulator.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <unistd.h>

using namespace quorvane::sim;

namespace {

// Written beside the target and renamed, so that a script waiting for the file never reads
// half of it.
bool writeInfoFile(const std::string& path, const Simulator& sim)
{
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (std::size_t i = 0; i < sim.moduleCount(); ++i) {
            out << "QUORVANE_COM" << i + 1 << '=' << sim.slavePath(i) << '\n';
        }
        if (!out.flush()) {
            std::cerr << "quorvane-sim: cannot write " << tmp << '\n';
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::cerr << "quorvane-sim: cannot write " << path << ": " << std::strerror(errno) << '\n';
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

std::string roleText(const Settings& s)
{
    return isMasterStation(s) ? "master station" : "slave";
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parseOptions(args, [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    });
    if (!parsed.error.empty()) {
        std::cerr << "quorvane-sim: " << parsed.error << "\nTry 'quorvane-sim --help'.\n";
        return 2;
    }
    ProgramOptions& options = parsed.options;
    if (options.help) {
        std::cout << usageText();
        return 0;
    }
    static std::mutex outputMutex;
    if (!options.quiet) {
        options.config.log = [](const std::string& line) {
            std::lock_guard lock(outputMutex);
            std::cout << line << std::endl;
        };
    }

    // The loop's thread inherits this mask, so the signals wait for sigwait() below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        Simulator sim(options.config);
        sim.start();
        {
            std::lock_guard lock(outputMutex);
            std::cout << "quorvane-sim: " << sim.moduleCount() << " modules, EEPROM files in "
                      << options.config.stateDir.string() << '\n';
            for (std::size_t i = 0; i < sim.moduleCount(); ++i) {
                Settings s = sim.settings(i);
                std::cout << "module " << i + 1 << ": " << formatSettingsList(s) << " (" << roleText(s)
                          << (options.config.modules[i].autoAnswer ? ", answers every packet" : "") << "), PC side "
                          << sim.slavePath(i) << "\n    QUORVANE_COM" << i + 1 << '=' << sim.slavePath(i) << '\n';
            }
            std::cout << "Stop with Ctrl+C." << std::endl;
        }
        if (!options.infoFile.empty() && !writeInfoFile(options.infoFile, sim)) {
            return 1;
        }
        int sig = 0;
        sigwait(&stopSignals, &sig);
        sim.stop();
        std::lock_guard lock(outputMutex);
        std::cout << "quorvane-sim: stopped (" << strsignal(sig) << ")" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "quorvane-sim: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
