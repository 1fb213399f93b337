// A file that quorvane-cli writes (a profile, a JUnit report, a monitor log). The text goes
// to a temporary file beside the target, which Commit flushes to the disk, checks and
// renames over the target: a write that fails (a full disk, a quota, a file-size limit)
// leaves an existing file as it was, and a reader never sees half a file.
//
// "-" is standard output. A target that exists and is not a regular file (a FIFO, a device,
// a directory) is refused: writing to a FIFO blocks until someone reads, a device such as
// /dev/full fails or swallows the text, and a rename would replace the device node. A
// symbolic link to a regular file stays a link: its target is replaced.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace cli {

class OutputFile
{
public:
    OutputFile(std::string path, std::ostream& standardOutput);
    ~OutputFile(); // removes a temporary file that was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Why path cannot be an output, checked before anything is written: nothing when it
    // can (it need not exist yet).
    static std::optional<std::string> Refusal(const std::string& path);

    // Creates the temporary file; with append, it starts with the target's contents.
    bool Open(bool append = false);
    // Goes straight to the temporary file (or standard output), unbuffered.
    bool Write(std::string_view text);
    bool Commit();

    bool IsStandardOutput() const { return m_path == "-"; }
    const std::string& Path() const { return m_path; }
    // What failed and why, once a call returned false: "cannot write FILE: reason".
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const std::string& step, int error);
    bool CopyExisting();

    std::string m_path;
    std::ostream& m_stdout;
    std::string m_target; // the regular file that is replaced (a link's target)
    std::string m_temporary;
    int m_fd = -1;
    bool m_failed = false;
    std::string m_error;
};

} // namespace cli
