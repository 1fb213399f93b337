#include "sim/Eeprom.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace quorvane::sim {

namespace {

// Files larger than this are not EEPROM contents; reading stops there and the parse fails.
constexpr std::streamsize kMaxFileSize = 4096;

} // namespace

Eeprom::Eeprom(std::filesystem::path file, const Settings& factory) : m_file(std::move(file)), m_settings(factory)
{
    std::ifstream in(m_file, std::ios::binary);
    if (!in) {
        int err = errno;
        m_source = Source::FactoryMissing;
        if (err == ENOENT) {
            std::cerr << "quorvane-sim: no EEPROM file " << m_file << " yet; using factory values "
                      << formatSettingsList(factory) << '\n';
        } else {
            std::cerr << "quorvane-sim: warning: cannot read EEPROM file " << m_file << " (" << std::strerror(err)
                      << "); using factory values " << formatSettingsList(factory) << '\n';
        }
        return;
    }
    std::string text(kMaxFileSize + 1, '\0');
    in.read(text.data(), kMaxFileSize + 1);
    text.resize(static_cast<std::size_t>(in.gcount()));
    auto loaded = text.size() <= static_cast<std::size_t>(kMaxFileSize) ? parseSettingsFile(text) : std::nullopt;
    if (!loaded) {
        m_source = Source::FactoryCorrupt;
        std::cerr << "quorvane-sim: warning: EEPROM file " << m_file << " is corrupt; using factory values "
                  << formatSettingsList(factory) << '\n';
        return;
    }
    m_settings = *loaded;
}

Settings Eeprom::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void Eeprom::store(const Settings& s)
{
    {
        std::lock_guard lock(m_mutex);
        m_settings = s;
    }
    writeFile(s);
}

bool Eeprom::writeFile(const Settings& s) const
{
    // The temporary file lives beside the target so that rename() replaces it in one step: a
    // crash leaves either the old or the new contents, never half a file.
    std::string tmp = m_file.string() + ".tmp." + std::to_string(::getpid());
    std::string text = formatSettingsFile(s);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::cerr << "quorvane-sim: cannot write " << tmp << ": " << std::strerror(errno) << '\n';
        return false;
    }
    int err = 0;
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
        err = errno;
    } else if (static_cast<std::size_t>(written) != text.size()) {
        err = EIO;
    }
    if (::fsync(fd) != 0 && err == 0) {
        err = errno;
    }
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err == 0 && ::rename(tmp.c_str(), m_file.c_str()) != 0) {
        err = errno;
    }
    if (err == 0) {
        return true;
    }
    std::cerr << "quorvane-sim: cannot store EEPROM file " << m_file << ": " << std::strerror(err) << '\n';
    ::unlink(tmp.c_str());
    return false;
}

} // namespace quorvane::sim
