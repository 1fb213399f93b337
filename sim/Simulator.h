// A set of simulated modules on one radio, run by one thread: a poll() loop over the modules'
// pseudo-terminals and a wake-up pipe, with a timer queue for radio deliveries.
//
// Construction creates the pseudo-terminals and loads the EEPROMs, so the PC-side paths are
// known before Start(). Start() runs the loop on its own thread; Stop() ends it promptly and
// is also done by the destructor. The accessors may be called from any thread.
#pragma once

#include "sim/Module.h"
#include "sim/Pty.h"
#include "sim/Radio.h"
#include "sim/TimerQueue.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct ModuleConfig
{
    Settings factory;
    bool autoAnswer = false;
};

struct SimulatorConfig
{
    std::filesystem::path stateDir; // one EEPROM file per module: module<n>.eeprom
    std::vector<ModuleConfig> modules;
    RadioConfig radio;
    // How often a PC side that nobody has open is looked at again for a new opener.
    std::chrono::milliseconds reopenPoll{50};
    std::chrono::milliseconds pcIdleReset{500}; // see ModuleSetup
    Logger log;                                 // activity lines, called on the loop's thread
};

std::filesystem::path EepromFileFor(const std::filesystem::path& stateDir, std::size_t number);

class Simulator
{
public:
    // Throws std::system_error when a pseudo-terminal or the wake-up pipe cannot be made.
    explicit Simulator(SimulatorConfig config);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    void Start();
    void Stop();

    // Modules are indexed from 0 here (the program counts them from 1).
    std::size_t ModuleCount() const { return m_modules.size(); }
    const std::string& SlavePath(std::size_t i) const { return m_ptys.at(i)->SlavePath(); }
    const Eeprom& GetEeprom(std::size_t i) const { return m_modules.at(i)->GetEeprom(); }
    Settings GetSettings(std::size_t i) const { return GetEeprom(i).GetSettings(); }
    std::uint64_t PacketsReceived(std::size_t i) const { return m_modules.at(i)->Counters().received.load(); }
    std::uint64_t PacketsSent(std::size_t i) const { return m_modules.at(i)->Counters().sent.load(); }
    std::uint64_t SettingLinesAnswered(std::size_t i) const { return m_modules.at(i)->Counters().settingLines.load(); }
    std::uint64_t PacketsLost() const { return m_radio.Lost(); }

private:
    void Loop();
    void WatchForOpener(std::size_t i);
    // Ends what the PCs found gone since the last call left: their modules drop what they
    // had half-read, and each port is watched for its next opener.
    void ServeGone();
    // Logs the bytes that PCs which do not read have lost since the last call.
    void ReportDropped();

    SimulatorConfig m_config;
    TimerQueue m_timers;
    Radio m_radio;
    std::vector<std::unique_ptr<Pty>> m_ptys;
    std::vector<std::unique_ptr<Module>> m_modules;
    std::vector<bool> m_watching;    // a WatchForOpener() look is scheduled for the port
    std::vector<std::size_t> m_gone; // ports whose PC a look found gone, not yet served
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace sim
