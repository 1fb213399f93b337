// The exit codes of quorvane-cli, the same for every command; scripts test them.
#pragma once

namespace session {
enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,   // a threshold missed (--max-loss) or a verify that differs
    kExitUsage = 2,    // bad usage or a bad value: nothing was sent to the module
    kExitNoPort = 3,   // the port cannot be opened, a write to it failed, or the device went away
    kExitNoAnswer = 4, // the module did not answer in time
    kExitStopped = 5,  // Ctrl+C or SIGTERM stopped a command before it did what was asked
    kExitNoOutput = 6, // an output file could not be written (an existing one is left as it was)
};

// Several ports in one run exit with the worst of their codes. Worst first, the order in
// which an operator at the bench has to act:
//   2 usage       the command itself is wrong: nothing that it measured can be trusted;
//   3 port        a module's port is missing or went away: cabling, adapter, power;
//   4 no answer   a module is there but silent: not in setting mode, wrong line speed;
//   1 failed      a module answered and failed (threshold, verify, profile): a verdict;
//   5 stopped     the operator cut the run short: a run to repeat, no verdict;
//   6 no output   every module passed, only the report or the capture is missing.
// A code outside these (none is produced) ranks above them all.
inline int ExitSeverity(int code)
{
    switch (code) {
    case kExitOk:
        return 0;
    case kExitNoOutput:
        return 1;
    case kExitStopped:
        return 2;
    case kExitFailed:
        return 3;
    case kExitNoAnswer:
        return 4;
    case kExitNoPort:
        return 5;
    case kExitUsage:
        return 6;
    default:
        return 7;
    }
}

inline int WorseExit(int a, int b)
{
    return ExitSeverity(b) > ExitSeverity(a) ? b : a;
}
} // namespace session
