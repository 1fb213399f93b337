/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target, and
 * recognises the names such temporaries have. After an error the later steps are skipped, except
 * for the close and the removal. The infix and the random length serve both to build a name and to
 * check it.
 */
#include "sim/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace sim {

namespace {

constexpr std::size_t kRandomPartLength = 6; // the XXXXXX of mkostemp

int WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        // A write may take only part of the text, so what was written is cut off the front and the
        // loop goes on. An interrupted call (EINTR) matches no branch and is simply repeated.
        if (n > 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR) {
            return errno;
        } else if (n == 0) {
            return EIO;
        }
    }
    return 0;
}

} // namespace

int WriteFileAtomically(const std::filesystem::path& path, std::string_view text, bool durable)
{
    std::string tmp = path.string() + std::string(kTemporaryInfix) + std::string(kRandomPartLength, 'X');
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int err = WriteAll(fd, text);
    if (err == 0 && durable && ::fsync(fd) != 0) {
        err = errno;
    }
    // The descriptor is closed even after an error, but a failed close counts only if nothing
    // failed earlier, so the first errno is returned.
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        ::unlink(tmp.c_str());
    }
    return err;
}

bool IsTemporaryFileOf(std::string_view name, std::string_view base)
{
    if (name.size() <= base.size() + kTemporaryInfix.size() || !name.starts_with(base) ||
        name.substr(base.size(), kTemporaryInfix.size()) != kTemporaryInfix) {
        return false;
    }
    std::string_view rest = name.substr(base.size() + kTemporaryInfix.size());
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    auto isAlnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    bool random = rest.size() == kRandomPartLength && std::all_of(rest.begin(), rest.end(), isAlnum);
    // The length check above ensures rest is not empty. For base module1.eeprom, the suffix 4711
    // passes here, a1B2c3 passes as random, and abc passes as neither.
    bool processId = rest.size() <= 10 && std::all_of(rest.begin(), rest.end(), isDigit);
    return random || processId;
}

} // namespace sim
