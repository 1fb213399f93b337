// What the program does before it makes its window: --help (or -h) prints a usage and ends,
// --version prints the version, an argument it does not know is refused, and a start without
// a display to show the window on ends with a message instead of Qt's abort. All of it is
// decided before Qt is started, so none of it needs a display.
#pragma once

#include <functional>
#include <optional>
#include <string>

// The environment, as getenv reads it (null: not set).
using EnvLookup = std::function<const char*(const char* name)>;

// The usage that --help prints.
std::string UsageText();

// True when the arguments ask for the usage: --help or -h anywhere.
bool WantsUsage(int argc, const char* const* argv);

// An answer given instead of the window: what to print on standard output and standard
// error, and the exit status.
struct EarlyExit
{
    int status = 0;
    std::string out;
    std::string err;
};

// --help or -h anywhere: the usage (0); else --version anywhere: "quorvane 1.0" (0); else an
// argument that is neither one of these nor one of Qt's own options (-platform NAME,
// -style NAME, -reverse, ...): refused with a message (2). Nothing when the window is to
// start.
std::optional<EarlyExit> EarlyAnswer(int argc, const char* const* argv);

// Empty when there is a display for the window; otherwise why not, for standard error. A
// platform plugin that needs no display (offscreen, minimal, vnc, linuxfb, eglfs), named by
// -platform or QT_QPA_PLATFORM, is a display; otherwise DISPLAY or WAYLAND_DISPLAY must be set.
std::string MissingDisplay(int argc, const char* const* argv, const EnvLookup& env);
