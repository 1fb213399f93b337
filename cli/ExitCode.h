// The exit codes of quorvane-cli, the same for every command; scripts test them.
#pragma once

namespace cli {
enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,   // a threshold missed (--max-loss) or a verify that differs
    kExitUsage = 2,    // bad usage or a bad value: nothing was sent to the module
    kExitNoPort = 3,   // the port cannot be opened (the reason is on standard error)
    kExitNoAnswer = 4, // the module did not answer in time
};
} // namespace cli
