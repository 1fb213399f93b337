// The EEPROM of one simulated module: its settings, kept in a small text file so that they
// survive a restart of the simulator. Thread-safe: the simulator's loop writes it while a test
// or the program reads it.
#pragma once

#include "sim/Settings.h"

#include <filesystem>
#include <mutex>

namespace sim {

class Eeprom
{
public:
    enum class Source { File, FactoryMissing, FactoryCorrupt };

    // Loads the file; a missing, unreadable or corrupt file gives the factory values and a
    // warning on stderr. Anything but a regular file (a directory, a FIFO, a device, a symlink)
    // counts as corrupt and is never opened in a way that could block. The file is not touched
    // until the first Store().
    Eeprom(std::filesystem::path file, const Settings& factory);

    Settings GetSettings() const;
    // Keeps the settings and writes the file atomically (WriteFileAtomically). A failed write
    // is reported on stderr with its reason; the settings stay in effect until the simulator
    // ends.
    void Store(const Settings& s);

    const std::filesystem::path& File() const { return m_file; }
    Source GetSource() const { return m_source; }

private:
    const std::filesystem::path m_file;
    Source m_source = Source::File;
    mutable std::mutex m_mutex;
    Settings m_settings;
};

// Removes the temporary files that runs killed during a store left in stateDir (module<n>.eeprom
// followed by a temporary suffix, nothing else), with a note on stderr for each. Called at
// start, before the EEPROMs are loaded; two simulators never share a state directory.
void RemoveStaleTemporaryFiles(const std::filesystem::path& stateDir);

} // namespace sim
