/*
 * Replaces a file through a temporary one: Open resolves the target and creates the temporary,
 * Write adds to it, and Commit puts it in the target's place. A failure on the way goes through
 * Fail, whose flag makes later Write and Commit calls return false. The destructor reads m_fd and
 * m_temporary to learn what is left to undo. For standard output the steps touch only the stream
 * that was passed in.
 */
#include "cli/OutputFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {
bool WriteAll(int fd, std::string_view text)
{
    // One write may take only part of the text: if 60 of 100 bytes go out, the loop goes on with
    // the other 40.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is set here for the caller's message.
            if (n == 0)
                errno = EIO;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
} // namespace

OutputFile::OutputFile(std::string path, std::ostream& standardOutput)
    : m_path(std::move(path)), m_stdout(standardOutput)
{
}

OutputFile::~OutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

std::optional<std::string> OutputFile::Refusal(const std::string& path)
{
    if (path == "-")
        return std::nullopt;
    if (path.empty())
        return "an empty file name";
    struct stat st = {};
    // stat follows links, so a link is judged by what it names.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return path + " is not a regular file (a FIFO, a device or a directory); give - for standard output";
    return std::nullopt;
}

bool OutputFile::Fail(const std::string& step, int error)
{
    m_failed = true;
    // The first reason is kept, as later ones may only follow from it. An error of 0 adds no
    // system text.
    if (m_error.empty())
        m_error = "cannot write " + m_path + ": " + step + (error ? std::string(": ") + std::strerror(error) : "");
    return false;
}

bool OutputFile::Open(bool append)
{
    if (IsStandardOutput())
        return true;
    if (const auto refusal = Refusal(m_path))
        return Fail(*refusal, 0);
    m_target = m_path;
    struct stat st = {};
    const bool exists = ::stat(m_path.c_str(), &st) == 0;
    if (exists) {
        // A link keeps pointing where it did: the file it names is the one replaced.
        char resolved[PATH_MAX];
        if (!::realpath(m_path.c_str(), resolved))
            return Fail("resolving the path", errno);
        m_target = resolved;
    }
    // Beside the target, so that the rename stays on one file system.
    const auto slash = m_target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : m_target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    // For out/log.txt this is out/.log.txt.XXXXXX; mkostemp fills in the X's in place. m_temporary
    // takes the name only after success, so the destructor never unlinks a file that was not
    // created.
    std::string temporary = directory + "." + name + ".XXXXXX";
    m_fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (m_fd < 0)
        return Fail("creating a temporary file in " + (directory.empty() ? std::string(".") : directory), errno);
    m_temporary = temporary;
    // mkostemp makes it private; the result gets the old file's mode, or a new file's.
    if (::fchmod(m_fd, exists ? (st.st_mode & 07777) : NewFileMode()) != 0)
        return Fail("setting the mode", errno);
    return !append || !exists || CopyExisting();
}

bool OutputFile::CopyExisting()
{
    // O_NONBLOCK keeps the open from hanging should the target have become a FIFO since it was
    // checked.
    const int in = ::open(m_target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return Fail("reading what it holds", errno);
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = Fail("reading what it holds", errno);
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(m_fd, std::string_view(buffer, static_cast<size_t>(n)))) {
            ok = Fail("writing", errno);
            break;
        }
    }
    ::close(in);
    return ok;
}

bool OutputFile::Write(std::string_view text)
{
    if (IsStandardOutput()) {
        m_stdout << text << std::flush;
        return static_cast<bool>(m_stdout);
    }
    if (m_failed)
        return false;
    if (m_fd < 0)
        return Fail("not open", 0);
    return WriteAll(m_fd, text) || Fail("writing", errno);
}

bool OutputFile::Commit()
{
    if (IsStandardOutput())
        return static_cast<bool>(m_stdout);
    // A failed write is never renamed over the target, and a second Commit finds no descriptor and
    // fails.
    if (m_failed || m_fd < 0)
        return m_failed ? false : Fail("not open", 0);
    // The contents must reach the disk before the target's name points to them.
    if (::fsync(m_fd) != 0)
        return Fail("flushing to the disk", errno);
    const int fd = m_fd;
    // Cleared before the close, so that the destructor does not close the same number again if
    // close reports an error.
    m_fd = -1;
    if (::close(fd) != 0)
        return Fail("closing", errno);
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return Fail("renaming the temporary file over it", errno);
    // The temporary name is gone after the rename; clearing it leaves the destructor nothing to
    // unlink.
    m_temporary.clear();
    return true;
}

} // namespace cli
