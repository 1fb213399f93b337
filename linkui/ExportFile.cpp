#include "linkui/ExportFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Writes all of text, flushes it to the disk and closes fd; the first errno wins.
int WriteAndClose(int fd, std::string_view text)
{
    int err = 0;
    while (err == 0 && !text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n > 0)
            text.remove_prefix(static_cast<std::size_t>(n));
        else if (n == 0)
            err = EIO;
        else if (errno != EINTR)
            err = errno;
    }
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The errno of the step that failed, or 0.
int Replace(const std::string& path, const struct stat* existing, std::string_view text)
{
    std::string target = path;
    if (existing) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr)
            return errno;
        target = resolved;
    }

    std::string tmp = target + ".tmp.XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    // mkostemp creates the file for its owner only; an export gets the mode of the file it
    // replaces, or that of a new file.
    const mode_t mode = existing ? (existing->st_mode & 07777) : (0666 & ~CurrentUmask());
    int err = ::fchmod(fd, mode) != 0 ? errno : 0;
    if (err == 0)
        err = WriteAndClose(fd, text);
    else
        ::close(fd);
    if (err == 0 && ::rename(tmp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(tmp.c_str());
    return err;
}
} // namespace

std::string WriteExportFile(const std::string& path, std::string_view text)
{
    struct stat st = {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // The only file opened is the new temporary one, so nothing here can wait for a reader.
    if (exists && !S_ISREG(st.st_mode))
        return "not a regular file (a FIFO, a device or a directory)";
    const int err = Replace(path, exists ? &st : nullptr, text);
    return err == 0 ? std::string() : std::strerror(err);
}
