/*
 * Decides from the arguments and the environment alone whether a usage is wanted and whether a
 * window could be shown. Nothing here prints or exits: each function returns a value and leaves
 * the action to its caller. The environment is read through the callable passed in, so the display
 * check can also run against made-up variables.
 */
#include "app/CommandLine.h"

#include <array>
#include <string_view>

namespace {
// Qt's platform plugins that draw without an X or Wayland server.
constexpr std::array<std::string_view, 5> kPlatformsWithoutServer = {"offscreen", "minimal", "vnc", "linuxfb", "eglfs"};

// A variable set to an empty string counts as not set, just like a null pointer.
bool IsSet(const char* value)
{
    return value != nullptr && *value != '\0';
}

// The platforms asked for: -platform's argument, else QT_QPA_PLATFORM; a list separated by
// ';' (Qt tries them in turn), each name maybe followed by ':' and options.
bool AsksForPlatformWithoutServer(std::string_view platforms)
{
    while (!platforms.empty()) {
        // Without a ';' end is npos and substr takes the whole rest. "xcb;vnc:size=800x600" yields
        // "xcb", then "vnc" once its options are cut off, and that matches.
        const std::size_t end = platforms.find(';');
        std::string_view entry = platforms.substr(0, end);
        entry = entry.substr(0, entry.find(':'));
        for (std::string_view name : kPlatformsWithoutServer)
            if (entry == name)
                return true;
        if (end == std::string_view::npos)
            break;
        platforms.remove_prefix(end + 1);
    }
    return false;
}
} // namespace

std::string UsageText()
{
    return "Usage: quorvane [-h | --help]\n"
           "\n"
           "Quorvane is the bench dialog for Ostrel 219 MHz radio data modem modules: it opens a\n"
           "serial port to a module, reads and writes the module's stored settings, sends text and\n"
           "LED packets bare or in SLIP frames as Slave or Master, runs an automatic transmit test\n"
           "and shows the raw traffic, the counters and three LED indicators. Its window is in\n"
           "Korean and needs a graphical display; quorvane-cli does the same work without one.\n"
           "\n"
           "Options:\n"
           "  -h, --help    print this usage and exit\n"
           "\n"
           "Environment:\n"
           "  QUORVANE_COM1 ... QUORVANE_COM6\n"
           "                the device that COMn opens, for example /dev/ttyUSB0;\n"
           "                without it COMn is /dev/ttyS<n-1>\n"
           "\n"
           "Documentation: the manual page quorvane(1); in the source tree README.md and docs/.\n";
}

bool WantsUsage(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

std::string MissingDisplay(int argc, const char* const* argv, const EnvLookup& env)
{
    const char* platform = env("QT_QPA_PLATFORM");
    // Stops one short of argc so that argv[i + 1] exists; a -platform in last place is ignored.
    // The last one given wins, and it replaces the environment's value even when it is empty.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform")
            platform = argv[i + 1];
    }
    // The null test must come first, since a string_view cannot be made from a null pointer.
    if (IsSet(platform) && AsksForPlatformWithoutServer(platform))
        return {};
    if (IsSet(env("DISPLAY")) || IsSet(env("WAYLAND_DISPLAY")))
        return {};
    return "quorvane: no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
           "Start it in a desktop session (or set DISPLAY to a running X server). Without a display,\n"
           "quorvane-cli does the same work; see quorvane --help.\n";
}
