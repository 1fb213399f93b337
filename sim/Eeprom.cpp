/*
 * Keeps one module's settings in memory and in a small file, and clears away what interrupted
 * stores left behind. The constructor reads the file once, and the result of that read and of the
 * parse decides between the stored and the factory values. Later reads are served from memory,
 * while Store updates memory first and the file after it. The cleanup goes by name and file type
 * alone, so it must not run while a store is under way in the same directory.
 */
#include "sim/Eeprom.h"

#include "sim/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

// Files larger than this are not EEPROM contents; reading stops there and the parse fails.
constexpr std::size_t kMaxFileSize = 4096;

// The failures are kept apart because the constructor treats them differently: Missing gives a
// plain note, Unreadable a warning with the errno text, and NotRegular counts as corrupt.
enum class Loaded { Text, Missing, Unreadable, NotRegular };

// O_NONBLOCK: a FIFO planted as the file would otherwise block open() until a writer comes.
// O_NOFOLLOW: a symlink is not followed (ELOOP), so it counts as not a regular file.
Loaded ReadSmallRegularFile(const std::filesystem::path& file, std::string& text, int& err)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return err == ENOENT ? Loaded::Missing : err == ELOOP ? Loaded::NotRegular : Loaded::Unreadable;
    }
    struct stat st
    {
    };
    // The check is made on the open descriptor, not on the path, so the file that was checked is
    // the one that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Loaded::NotRegular;
    }
    // One byte more than the limit makes an oversized file show: a file of 5000 bytes yields 4097,
    // which the constructor rejects, while one of exactly 4096 is still parsed.
    text.assign(kMaxFileSize + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            err = errno;
            ::close(fd);
            return Loaded::Unreadable;
        }
    }
    ::close(fd);
    // Cuts off the zero bytes that were not overwritten, so the parser sees only what was read.
    text.resize(got);
    return Loaded::Text;
}

} // namespace

Eeprom::Eeprom(std::filesystem::path file, const Settings& factory) : m_file(std::move(file)), m_settings(factory)
{
    std::string text;
    int err = 0;
    Loaded loaded = ReadSmallRegularFile(m_file, text, err);
    if (loaded == Loaded::Missing) {
        m_source = Source::FactoryMissing;
        std::cerr << "quorvane-sim: no EEPROM file " << m_file << " yet; using factory values "
                  << FormatSettingsList(factory) << '\n';
        return;
    }
    if (loaded == Loaded::Unreadable) {
        // Source has no value of its own for an unreadable file, so only the warning tells it from
        // a missing one.
        m_source = Source::FactoryMissing;
        std::cerr << "quorvane-sim: warning: cannot read EEPROM file " << m_file << " (" << std::strerror(err)
                  << "); using factory values " << FormatSettingsList(factory) << '\n';
        return;
    }
    // A file that is not regular, is over the limit or does not parse gives nullopt, and is
    // handled as corrupt below.
    auto settings = loaded == Loaded::Text && text.size() <= kMaxFileSize ? ParseSettingsFile(text) : std::nullopt;
    if (!settings) {
        m_source = Source::FactoryCorrupt;
        std::cerr << "quorvane-sim: warning: EEPROM file " << m_file << " is corrupt"
                  << (loaded == Loaded::NotRegular ? " (not a regular file)" : "") << "; using factory values "
                  << FormatSettingsList(factory) << '\n';
        return;
    }
    m_settings = *settings;
}

Settings Eeprom::GetSettings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void Eeprom::Store(const Settings& s)
{
    {
        // The lock covers only the assignment, so GetSettings does not wait for the disk.
        std::lock_guard lock(m_mutex);
        m_settings = s;
    }
    if (int err = WriteFileAtomically(m_file, FormatSettingsFile(s), true)) {
        std::cerr << "quorvane-sim: cannot store EEPROM file " << m_file << ": " << std::strerror(err) << '\n';
    }
}

void RemoveStaleTemporaryFiles(const std::filesystem::path& stateDir)
{
    static const std::regex eepromName("module[0-9]+\\.eeprom");
    std::error_code ec;
    // Paths are collected first and removed after the scan, so the directory is not changed by
    // this function while it is being iterated.
    std::vector<std::filesystem::path> stale;
    // Error codes throughout: a directory that cannot be read is no reason not to start.
    for (std::filesystem::directory_iterator it(stateDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::directory_entry& entry = *it;
        std::string name = entry.path().filename().string();
        auto infix = name.find(kTemporaryInfix);
        // The part before the infix must be an EEPROM name and the rest a valid suffix:
        // module12.eeprom.tmp.aB3x9Z passes, notes.tmp.aB3x9Z does not.
        if (infix == std::string::npos || !std::regex_match(name.substr(0, infix), eepromName) ||
            !IsTemporaryFileOf(name, std::string_view(name).substr(0, infix))) {
            continue;
        }
        // A directory of that name is not ours to remove; a symlink goes, not its target.
        std::error_code statusError;
        if (entry.symlink_status(statusError).type() != std::filesystem::file_type::directory) {
            stale.push_back(entry.path());
        }
    }
    for (const auto& path : stale) {
        // remove also returns false when the file is already gone, so the note appears only for a
        // file removed here.
        if (std::filesystem::remove(path, ec)) {
            std::cerr << "quorvane-sim: removed " << path << ", left by a run that was stopped while storing\n";
        }
    }
}

} // namespace sim
