// quorvane-cli's entry: the arguments (without the program name) in, the exit code out,
// standard output and error as streams, so that a test runs a command in-process as a
// script runs the program.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cli {
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
} // namespace cli
