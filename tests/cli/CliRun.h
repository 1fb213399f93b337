// Runs quorvane-cli's commands in-process against the module simulator: COM1 leads to a
// master station (ID 10, DA 10), COM2 to a slave (ID 20) whose PC sends every packet back,
// COM3 to a slave (ID 30) that sends to it; modules given to StartSimulator beyond these are
// COM4, COM5, COM6.
#pragma once

#include "cli/Cli.h"
#include "sim/Simulator.h"
#include "tests/support/sim_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace clitest {

struct Result
{
    int code = -1;
    std::string out;
    std::string err;
};

inline Result Cli(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    Result r;
    r.code = cli::RunCli(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

const sim::Settings kMasterModule{10, 10, 0, 0, 3, 'N'};
const sim::Settings kEchoModule{20, 10, 0, 0, 3, 'N'};
const sim::Settings kSlaveModule{30, 20, 0, 0, 3, 'N'};

class SimulatorTest : public ::testing::Test
{
protected:
    SimulatorTest() { StartSimulator(); }
    ~SimulatorTest() override
    {
        simulator.reset();
        for (int n = 1; n <= 6; ++n)
            unsetenv(("QUORVANE_COM" + std::to_string(n)).c_str());
    }

    // Started again on the same directory, the simulator finds the EEPROM files the last one
    // wrote. Radio delays of 1 ms keep the link tests short.
    void StartSimulator(double loss = 0.0, const std::vector<sim::ModuleConfig>& more = {})
    {
        simulator.reset();
        sim::SimulatorConfig config;
        config.stateDir = state.path();
        config.modules = {{kMasterModule, false}, {kEchoModule, true}, {kSlaveModule, false}};
        config.modules.insert(config.modules.end(), more.begin(), more.end());
        config.radio = sim::RadioConfig{std::chrono::milliseconds(1), std::chrono::milliseconds(1), loss, 7};
        config.reopenPoll = std::chrono::milliseconds(2);
        simulator = std::make_unique<sim::Simulator>(config);
        simulator->Start();
        for (std::size_t i = 0; i < simulator->ModuleCount(); ++i)
            setenv(("QUORVANE_COM" + std::to_string(i + 1)).c_str(), simulator->SlavePath(i).c_str(), 1);
    }

    simtest::TempDir state;
    std::unique_ptr<sim::Simulator> simulator;
};

} // namespace clitest
