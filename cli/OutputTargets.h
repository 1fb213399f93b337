// The files a command writes (--log, --junit, --pcapng), checked together before the port is
// opened: an option given an empty name, a capture into something that is not a regular file
// (a FIFO that nobody reads would hold the command, a device such as another module's port
// would send the capture over the radio), and two options that name the same file (the last
// one written would silently replace the other).
#pragma once

#include <span>
#include <string>
#include <vector>

namespace cli {

struct NamedOutput
{
    const char* option; // "--pcapng"
    bool given;         // the option was on the command line
    std::string path;
    bool capture = false; // a pcapng capture: a regular file only, no "-"
};

// Two names of one file (or device): the same path once made absolute and normal, the same
// path once its links are resolved, or the same device and inode.
bool SameFile(const std::string& a, const std::string& b);

// The messages of what is wrong, none when the outputs can be written.
std::vector<std::string> OutputProblems(std::span<const NamedOutput> outputs);

} // namespace cli
