// The exit codes of quorvane-cli, the same for every command; scripts test them.
#pragma once

namespace cli {
enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,   // a threshold missed (--max-loss) or a verify that differs
    kExitUsage = 2,    // bad usage or a bad value: nothing was sent to the module
    kExitNoPort = 3,   // the port cannot be opened, a write to it failed, or the device went away
    kExitNoAnswer = 4, // the module did not answer in time
    kExitStopped = 5,  // Ctrl+C or SIGTERM stopped a command before it did what was asked
    kExitNoOutput = 6, // an output file could not be written (an existing one is left as it was)
};
} // namespace cli
