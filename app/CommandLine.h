// What the program does before it makes its window: --help (or -h) prints a usage and ends,
// and a start without a display to show the window on ends with a message instead of Qt's
// abort. Both are decided before Qt is started, so neither needs a display.
#pragma once

#include <functional>
#include <string>

// The environment, as getenv reads it (null: not set).
using EnvLookup = std::function<const char*(const char* name)>;

// The usage that --help prints.
std::string UsageText();

// True when the arguments ask for the usage: --help or -h anywhere.
bool WantsUsage(int argc, const char* const* argv);

// Empty when there is a display for the window; otherwise why not, for standard error. A
// platform plugin that needs no display (offscreen, minimal, vnc, linuxfb, eglfs), named by
// -platform or QT_QPA_PLATFORM, is a display; otherwise DISPLAY or WAYLAND_DISPLAY must be set.
std::string MissingDisplay(int argc, const char* const* argv, const EnvLookup& env);
