/*
 * Checks a command's output names before use and returns the problems as text. OutputProblems
 * first looks at each given output alone, then compares them in pairs through SameFile. It creates
 * and opens nothing, and gathers every message instead of stopping at the first.
 */
#include "cli/OutputTargets.h"

#include <filesystem>
#include <sys/stat.h>

namespace cli {

namespace fs = std::filesystem;

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // Compares the text only, so out/../log and log match even when neither exists.
    if (fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal())
        return true;
    std::error_code ea, eb;
    // Resolves links in the part of the path that exists, which also matches files not yet created
    // in a linked directory.
    const fs::path ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
    if (!ea && !eb && ca == cb)
        return true;
    struct stat sa = {}, sb = {};
    // Catches what no path comparison can, such as two hard links to one file; both must exist.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::vector<std::string> OutputProblems(std::span<const NamedOutput> outputs)
{
    std::vector<std::string> problems;
    for (const NamedOutput& o : outputs) {
        if (!o.given)
            continue;
        if (o.path.empty()) {
            problems.push_back(std::string(o.option) + " needs a file name, not an empty one");
            continue;
        }
        if (!o.capture)
            continue;
        struct stat st = {};
        if (o.path == "-")
            problems.push_back(std::string(o.option) + " writes a file; standard output is not offered for it");
        else if (::stat(o.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            problems.push_back(std::string(o.option) + " " + o.path +
                               " is not a regular file (a FIFO or a device): give a file name");
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // Starting at i + 1 takes each pair once and never compares an output with itself.
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const NamedOutput& a = outputs[i];
            const NamedOutput& b = outputs[j];
            if (!a.given || !b.given || a.path.empty() || b.path.empty() || a.path == "-" || b.path == "-")
                continue;
            if (SameFile(a.path, b.path))
                problems.push_back(std::string(a.option) + " and " + b.option + " name the same file " + b.path +
                                   ": give each its own");
        }
    }
    return problems;
}

} // namespace cli
