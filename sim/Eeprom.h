// The EEPROM of one simulated module: its settings, kept in a small text file so that they
// survive a restart of the simulator. Thread-safe: the simulator's loop writes it while a test
// or the program reads it.
#pragma once

#include "sim/Settings.h"

#include <filesystem>
#include <mutex>

namespace quorvane::sim {

class Eeprom
{
public:
    enum class Source { File, FactoryMissing, FactoryCorrupt };

    // Loads the file; a missing, unreadable or corrupt file gives the factory values and a
    // warning on stderr. The file is not touched until the first store().
    Eeprom(std::filesystem::path file, const Settings& factory);

    Settings settings() const;
    // Keeps the settings and writes the file atomically (temporary file, then rename). A failed
    // write is reported on stderr; the settings stay in effect until the simulator ends.
    void store(const Settings& s);

    const std::filesystem::path& file() const { return m_file; }
    Source source() const { return m_source; }

private:
    bool writeFile(const Settings& s) const;

    const std::filesystem::path m_file;
    Source m_source = Source::File;
    mutable std::mutex m_mutex;
    Settings m_settings;
};

} // namespace quorvane::sim
