// The command line of quorvane-sim.
#pragma once

#include "sim/Replay.h"
#include "sim/Simulator.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct ProgramOptions
{
    SimulatorConfig config;
    std::string infoFile;
    // --replay FILE: one module playing a capture instead of the simulated ones.
    std::optional<ReplayConfig> replay;
    bool quiet = false;
    bool help = false;
    bool version = false; // --version: print VersionText() and exit
};

// The demo's factory values: module 1 a master station (ID 10, DA 10), every other module n
// a slave with ID 10 n sending to 10; RP 0, channel 0, 9600 bit/s no parity.
Settings DefaultFactory(std::size_t number);

// Reads the arguments (without the program name). env looks up an environment variable
// (XDG_STATE_HOME, HOME) for the default state directory. On a bad argument, error is set.
struct ParseResult
{
    ProgramOptions options;
    std::string error;
};
ParseResult ParseOptions(const std::vector<std::string>& args,
                         const std::function<std::optional<std::string>(const char*)>& env);

std::string UsageText();
// "quorvane-sim 1.0\n".
std::string VersionText();

} // namespace sim
