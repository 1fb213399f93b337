/*
 * Decides from the arguments and the environment alone whether the program should print something
 * and end instead of starting its window. EarlyAnswer tries usage, version and refusal in that
 * order and returns the first that applies, with its text and exit status. MissingDisplay answers
 * separately whether a window could be shown, going by the Qt platform asked for and then by the
 * display variables. Nothing here prints or exits; the texts go back to the caller.
 */
#include "app/CommandLine.h"

#include <array>
#include <string_view>

namespace {
// Qt's platform plugins that draw without an X or Wayland server.
constexpr std::array<std::string_view, 5> kPlatformsWithoutServer = {"offscreen", "minimal", "vnc", "linuxfb", "eglfs"};

// A variable set to the empty string counts as not set. The null test comes first because the
// lookup gives null for a missing one.
bool IsSet(const char* value)
{
    return value != nullptr && *value != '\0';
}

// The platforms asked for: -platform's argument, else QT_QPA_PLATFORM; a list separated by
// ';' (Qt tries them in turn), each name maybe followed by ':' and options.
bool AsksForPlatformWithoutServer(std::string_view platforms)
{
    while (!platforms.empty()) {
        // Without a ';' the end is npos and substr takes the whole rest. "vnc:size=800x600;xcb"
        // gives "vnc:size=800x600", cut to "vnc" below, which matches; one match anywhere in the
        // list is enough.
        const std::size_t end = platforms.find(';');
        std::string_view entry = platforms.substr(0, end);
        entry = entry.substr(0, entry.find(':'));
        for (std::string_view name : kPlatformsWithoutServer)
            if (entry == name)
                return true;
        // Has to stop here: npos + 1 wraps to 0, so nothing would be removed and the loop would
        // never end.
        if (end == std::string_view::npos)
            break;
        platforms.remove_prefix(end + 1);
    }
    return false;
}
} // namespace

std::string UsageText()
{
    return "Usage: quorvane [-h | --help | --version] [Qt's options: -platform NAME, -style NAME, ...]\n"
           "\n"
           "Quorvane is the bench dialog for Ostrel 219 MHz radio data modem modules: it opens a\n"
           "serial port to a module, reads and writes the module's stored settings, sends text and\n"
           "LED packets bare or in SLIP frames as Slave or Master, runs an automatic transmit test\n"
           "and shows the raw traffic, the counters and three LED indicators. Its window is in\n"
           "Korean and needs a graphical display; quorvane-cli does the same work without one.\n"
           "\n"
           "The window menu (a right click on the dialog) opens the link statistics window and\n"
           "records the port's traffic to a pcapng file, which Wireshark opens and\n"
           "quorvane-sim --replay plays back.\n"
           "\n"
           "Options:\n"
           "  -h, --help    print this usage and exit\n"
           "  --version     print the version and exit\n"
           "  Qt's own options (-platform NAME, -display DISPLAY, -style NAME, -reverse, ...)\n"
           "                are passed on to Qt; any other argument is refused\n"
           "\n"
           "Environment:\n"
           "  QUORVANE_COM1 ... QUORVANE_COM6\n"
           "                the port that COMn opens: a device such as /dev/ttyUSB0, or a\n"
           "                serial device server on the network, rfc2217://HOST:PORT (RFC 2217:\n"
           "                the line settings travel) or tcp://HOST:PORT (raw TCP: the server's\n"
           "                own line settings apply); without it COMn is /dev/ttyS<n-1>\n"
           "\n"
           "Documentation: the manual page quorvane(1); in the source tree README.md and docs/.\n";
}

namespace {
// Qt's own command-line options (QGuiApplication, QApplication, the xcb platform), each with
// one dash or two; those that take a value take the next argument, or "=VALUE".
constexpr std::array<std::string_view, 13> kQtOptionsWithValue = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "qmljsdebugger"};
// These take no value, so the argument after one is checked on its own: in "-reverse foo", foo is
// refused.
constexpr std::array<std::string_view, 5> kQtFlags = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

template <std::size_t N> bool Among(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (std::string_view known : names)
        if (known == name)
            return true;
    return false;
}

// Why the arguments are refused; empty when they are the program's or Qt's.
std::string RefusedArgument(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!arg.starts_with("-") || arg == "-" || arg == "--")
            return "quorvane: unexpected argument \"" + std::string(arg) + "\" (the program takes options only)\n";
        // "-style" and "--style" both become "style"; a third dash stays in the name, which then
        // matches nothing.
        std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
        const std::size_t equals = name.find('=');
        const bool valueGiven = equals != std::string_view::npos;
        // "-style=fusion" has its '=' at 5 and leaves "style"; without one, npos keeps the whole
        // name.
        name = name.substr(0, equals);
        if (arg == "--version" || Among(kQtFlags, name))
            continue;
        if (!Among(kQtOptionsWithValue, name))
            return "quorvane: unknown option " + std::string(arg) + "\n";
        // The index moves only when no "=VALUE" was given, and the value it lands on is skipped
        // unexamined, so it may begin with a dash. With "-style" as the only argument, argc is 2,
        // i goes from 1 to 2 and the option is refused.
        if (!valueGiven && ++i >= argc)
            return "quorvane: " + std::string(arg) + " needs a value\n";
    }
    return {};
}
} // namespace

std::optional<EarlyExit> EarlyAnswer(int argc, const char* const* argv)
{
    // Usage and version come before the refusal, so "--bogus --version" still prints the version
    // and exits with 0.
    if (WantsUsage(argc, argv))
        return EarlyExit{0, UsageText(), {}};
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--version")
            return EarlyExit{0, std::string("quorvane ") + QUORVANE_VERSION + "\n", {}};
    if (std::string refused = RefusedArgument(argc, argv); !refused.empty())
        return EarlyExit{2, {}, refused + "Try 'quorvane --help'.\n"};
    return std::nullopt;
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
    // Stops one short of the end so that argv[i + 1] exists. The argument overrides the
    // environment variable, and the last one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform")
            platform = argv[i + 1];
    }
    // IsSet goes first because a string_view must not be built from null.
    if (IsSet(platform) && AsksForPlatformWithoutServer(platform))
        return {};
    if (IsSet(env("DISPLAY")) || IsSet(env("WAYLAND_DISPLAY")))
        return {};
    return "quorvane: no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
           "Start it in a desktop session (or set DISPLAY to a running X server). Without a display,\n"
           "quorvane-cli does the same work; see quorvane --help.\n";
}
