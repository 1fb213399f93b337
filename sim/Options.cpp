/*
 * Turns the command line into ProgramOptions, or into an error text at the first problem found.
 * The argument loop checks each value by itself; what depends on other options (module count,
 * factory settings, answering modules, replay details) waits in local variables. After the loop
 * these are checked against one another and applied, so --factory may stand before the --modules
 * it relies on. The state directory is settled last, from its option or the environment.
 */
#include "sim/Options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace sim {

namespace {

// Bounds --modules and also the module numbers in --factory and --auto-answer. Those two are
// compared with the actual module count only after the loop, when it is known.
constexpr std::size_t kMaxModules = 64;

// Accepts a string only when the number fills it completely: for "12x" from_chars stops after
// "12", so the end check fails. Leading blanks and a plus sign are refused too, and so is a minus
// for the unsigned types used here. A value too large for T comes back as an error code, not
// wrapped.
template <typename T> std::optional<T> ParseNumber(std::string_view s)
{
    T value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseRate(const std::string& s)
{
    // from_chars for double is not in every standard library of the target; strtod is.
    if (s.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod also accepts "nan" and "inf", hence the finite check: a NaN would pass both range
    // comparisons, since each is false for it. The end pointer catches trailing text such as
    // "0.5x".
    if (end != s.c_str() + s.size() || !std::isfinite(v) || v < 0.0 || v > 1.0) {
        return std::nullopt;
    }
    return v;
}

struct FactoryArg
{
    std::size_t module; // 0: the next one in order
    Settings settings;
};

} // namespace

Settings DefaultFactory(std::size_t number)
{
    Settings s;
    // An ID is one byte, so the product is capped before the cast: module 3 gets 30, module 25
    // gets 250, and so does any higher number. Without the cap, 260 would wrap to 4.
    s.id = number <= 1 ? 10 : static_cast<std::uint8_t>(std::min<std::size_t>(10 * number, 250));
    s.da = 10;
    s.rp = 0;
    s.channel = 0;
    // Counted from 0: this is the speed digit 4 of the usage text, 9600 bit/s.
    s.speed = 3;
    s.parity = 'N';
    return s;
}

// An error returns at once with the options read so far, so a caller has to look at error before
// using them. --help and --version only set their flag and parsing goes on, which means that a bad
// argument after them is still reported.
ParseResult ParseOptions(const std::vector<std::string>& args,
                         const std::function<std::optional<std::string>(const char*)>& env)
{
    ParseResult result;
    ProgramOptions& o = result.options;
    std::size_t modules = 2;
    // Unset means the option was not given and the default applies; an empty list means the user
    // asked for no answering module.
    std::optional<std::vector<std::size_t>> answerers;
    std::vector<FactoryArg> factories;
    std::optional<std::string> stateDir;
    std::optional<std::string> replayFile;
    double speed = 1.0;
    bool expect = false;
    bool playOutbound = false;
    std::optional<std::uint32_t> interface;
    bool replayOnly = false; // --speed, --play or --interface given

    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string name = args[k];
        std::optional<std::string> value;
        // Only the first '=' splits, so "--info=a=b" gives the value "a=b". The value is copied
        // out before the name is cut short. Arguments without the leading "--" are left whole.
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (name == "-h" || name == "--help") {
            o.help = true;
            continue;
        }
        if (name == "--version") {
            o.version = true;
            continue;
        }
        if (name == "--quiet" || name == "-q") {
            o.quiet = true;
            continue;
        }
        if (name == "--expect") {
            expect = true;
            continue;
        }
        // An option that takes a value needs an entry here and a branch in the chain below.
        // Without the entry it is refused as unknown; without the branch its value is taken and
        // silently ignored.
        static const std::vector<std::string> withValue = {
            "--modules",     "--state-dir", "--loss", "--seed",   "--delay-base", "--delay-per-hop", "--idle-reset",
            "--auto-answer", "--factory",   "--info", "--replay", "--speed",      "--play",          "--interface"};
        if (std::find(withValue.begin(), withValue.end(), name) == withValue.end()) {
            result.error = name.rfind('-', 0) == 0 ? "unknown option " + name : "unexpected argument " + name;
            return result;
        }
        if (!value) {
            if (k + 1 >= args.size()) {
                result.error = "option " + name + " needs a value";
                return result;
            }
            // The next argument is the value whatever it looks like, even with a leading dash, and
            // the increment keeps the loop from reading it again as an option. "--seed -1"
            // therefore fails as a bad number, not as an unknown option.
            value = args[++k];
        }
        const std::string& v = *value;
        // Sets the error and returns a copy of the result, so that a branch can leave ParseOptions
        // with a single return statement.
        auto bad = [&](const std::string& why) {
            result.error = "bad value '" + v + "' for " + name + ": " + why;
            return result;
        };
        if (name == "--modules") {
            auto n = ParseNumber<std::size_t>(v);
            if (!n || *n < 1 || *n > kMaxModules) {
                return bad("a number from 1 to " + std::to_string(kMaxModules));
            }
            modules = *n;
        } else if (name == "--state-dir") {
            if (v.empty()) {
                return bad("a directory");
            }
            stateDir = v;
        } else if (name == "--loss") {
            auto p = ParseRate(v);
            if (!p) {
                return bad("a rate from 0 to 1");
            }
            o.config.radio.lossRate = *p;
        } else if (name == "--seed") {
            auto s = ParseNumber<std::uint64_t>(v);
            if (!s) {
                return bad("a whole number");
            }
            o.config.radio.seed = *s;
        } else if (name == "--delay-base" || name == "--delay-per-hop") {
            auto ms = ParseNumber<unsigned>(v);
            // The type is unsigned, so a negative number has already failed in ParseNumber and
            // only the upper limit is left to check.
            if (!ms || *ms > 60'000) {
                return bad("milliseconds from 0 to 60000");
            }
            (name == "--delay-base" ? o.config.radio.baseDelay : o.config.radio.perHopDelay) =
                std::chrono::milliseconds(*ms);
        } else if (name == "--idle-reset") {
            auto ms = ParseNumber<unsigned>(v);
            if (!ms || *ms > 60'000) {
                return bad("milliseconds from 0 to 60000");
            }
            o.config.pcIdleReset = std::chrono::milliseconds(*ms);
        } else if (name == "--auto-answer") {
            auto i = ParseNumber<std::size_t>(v);
            if (!i || *i > kMaxModules) {
                return bad("a module number, or 0 for none");
            }
            // The first use creates the list, which replaces the default instead of adding to it:
            // with "--auto-answer 3" alone, module 3 answers and module 2 does not.
            if (!answerers) {
                answerers.emplace();
            }
            // Zero drops the modules named so far, but later ones count again: 3, 0, 1 leaves only
            // module 1.
            if (*i == 0) {
                answerers->clear();
            } else {
                answerers->push_back(*i);
            }
        } else if (name == "--factory") {
            FactoryArg f{0, {}};
            // A view into the value string, which lives until the end of this loop pass. Cutting
            // the prefix moves the view and leaves the string whole for the error message.
            std::string_view list = v;
            // "3:10,10,0,0,4N" gives module 3 and the list "10,10,0,0,4N". Without a colon the
            // module stays 0 and is assigned after the loop.
            if (auto colon = list.find(':'); colon != std::string_view::npos) {
                auto m = ParseNumber<std::size_t>(list.substr(0, colon));
                if (!m || *m < 1 || *m > kMaxModules) {
                    return bad("the module number before ':' runs from 1");
                }
                f.module = *m;
                list.remove_prefix(colon + 1);
            }
            auto s = ParseSettingsList(list);
            if (!s) {
                return bad("ID,DA,RP,CH,SP such as 10,10,0,0,4N");
            }
            f.settings = *s;
            factories.push_back(f);
        } else if (name == "--replay") {
            if (v.empty()) {
                return bad("a capture file");
            }
            replayFile = v;
        } else if (name == "--speed") {
            char* end = nullptr;
            const double x = std::strtod(v.c_str(), &end);
            // Zero is outside the range, so the factor can be divided by. The finite check turns
            // away "nan", which would slip through the two comparisons.
            if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(x) || x < 0.01 || x > 1000.0) {
                return bad("a factor from 0.01 to 1000");
            }
            speed = x;
            replayOnly = true;
        } else if (name == "--play") {
            if (v != "inbound" && v != "outbound") {
                return bad("inbound or outbound");
            }
            playOutbound = v == "outbound";
            replayOnly = true;
        } else if (name == "--interface") {
            auto n = ParseNumber<std::uint32_t>(v);
            if (!n) {
                return bad("an interface number of the capture, from 0");
            }
            interface = *n;
            replayOnly = true;
        } else if (name == "--info") {
            if (v.empty()) {
                return bad("a file name");
            }
            o.infoFile = v;
        }
    }

    // The replay details were kept aside until now so that "--speed 2" may come before or after
    // "--replay FILE". Given without a capture, they are an error instead of being ignored.
    if (replayFile) {
        o.replay = ReplayConfig{};
        o.replay->file = *replayFile;
        o.replay->speed = speed;
        o.replay->expect = expect;
        o.replay->playOutbound = playOutbound;
        o.replay->interface = interface;
    } else if (replayOnly || expect) {
        result.error = "--speed, --play, --interface and --expect go with --replay FILE";
        return result;
    }

    o.config.modules.resize(modules);
    // Every module gets its default first; the --factory values then overwrite single ones.
    for (std::size_t i = 0; i < modules; ++i) {
        o.config.modules[i].factory = DefaultFactory(i + 1);
    }
    std::size_t next = 1;
    for (const FactoryArg& f : factories) {
        // A module without a number follows the one set before it. Three options for "no number",
        // module 4 and "no number" set modules 1, 4 and 5; the last one fails if there are only
        // four modules.
        std::size_t m = f.module ? f.module : next;
        if (m > modules) {
            result.error = "--factory for module " + std::to_string(m) + ", but there are only " +
                           std::to_string(modules) + " modules";
            return result;
        }
        o.config.modules[m - 1].factory = f.settings;
        next = m + 1;
    }
    if (!answerers) {
        answerers = std::vector<std::size_t>{};
        // A lone module has no second one to answer, and adding 2 here would make the check below
        // fail a plain "--modules 1".
        if (modules >= 2) {
            answerers->push_back(2);
        }
    }
    for (std::size_t i : *answerers) {
        // Zero never enters the list, so i - 1 is a valid index once this check has passed. A
        // module named twice just has its flag set twice.
        if (i > modules) {
            result.error =
                "--auto-answer " + std::to_string(i) + ", but there are only " + std::to_string(modules) + " modules";
            return result;
        }
        o.config.modules[i - 1].autoAnswer = true;
    }

    // The option wins, then XDG_STATE_HOME, then HOME. A variable that is set but empty counts as
    // missing; used as it is, it would give a path relative to the working directory. That is what
    // the last fallback does on purpose when neither variable helps.
    if (stateDir) {
        o.config.stateDir = *stateDir;
    } else if (auto xdg = env("XDG_STATE_HOME"); xdg && !xdg->empty()) {
        o.config.stateDir = std::filesystem::path(*xdg) / "quorvane-sim";
    } else if (auto home = env("HOME"); home && !home->empty()) {
        o.config.stateDir = std::filesystem::path(*home) / ".local/state/quorvane-sim";
    } else {
        o.config.stateDir = "quorvane-sim-state";
    }
    return result;
}

std::string VersionText()
{
    return std::string("quorvane-sim ") + QUORVANE_VERSION + "\n";
}

// Limits and defaults are written out by hand here, so a change to kMaxModules, DefaultFactory or
// a range check in ParseOptions has to be repeated in this text. The raw string ends at the first
// closing parenthesis followed directly by a double quote, a pair the text itself must not
// contain.
std::string UsageText()
{
    return R"(Usage: quorvane-sim [OPTION]...
Simulates Ostrel radio modem modules on pseudo-terminals, so that Quorvane can be tried
without hardware. Each module's PC side is a terminal path; start Quorvane with
QUORVANE_COMn set to it, e.g. QUORVANE_COM1=/dev/pts/5 quorvane.

A module whose ID equals its DA (0 or 8..254) is a master station and talks SLIP frames with
its PC (Quorvane's Master mode); every other module is a slave and talks bare packets (Slave
mode). Setting lines ($?, $ID..., $DA..., $RP..., $CH..., $SP...) work in both.

Options:
  --modules N          number of modules, 1 to 64 (default 2)
  --state-dir DIR      where the modules' EEPROM files are kept (module<n>.eeprom);
                       default $XDG_STATE_HOME/quorvane-sim or ~/.local/state/quorvane-sim
  --factory [M:]ID,DA,RP,CH,SP
                       factory settings of a module, used while it has no EEPROM file (or a
                       corrupt one), e.g. --factory 10,10,0,0,4N; SP is the speed digit
                       1..6 (1200..38400 bit/s) and the parity N, O or E. Without M: the
                       first --factory is module 1, the next module 2, and so on.
                       Default: module 1 is 10,10,0,0,4N (master station), module n > 1
                       is 10n,10,0,0,4N (slave sending to 10).
  --auto-answer M      module M (1-based) gets a PC that sends every packet it receives
                       straight back to the sender; may be repeated; 0 for none
                       (default: module 2)
  --loss P             share of radio deliveries lost, 0 to 1 (default 0)
  --seed S             seed of the loss draws, so that a run repeats (default 1)
  --delay-base MS      radio delay of a packet without repeaters (default 20)
  --delay-per-hop MS   extra delay per repeater bit R1..R7 of the RP flags (default 50)
  --idle-reset MS      a frame, packet or line from the PC that stalls this long is
                       dropped; 0 never (default 500)
  --info FILE          once ready, write one QUORVANE_COMn=PATH line per module to FILE
  --replay FILE        instead of the modules: one module that plays a capture (pcapng,
                       recorded by Quorvane or quorvane-cli --pcapng) back to its PC, each
                       unit the module sent at its recorded time, from when the PC opens the
                       port; what the PC sends is logged
  --speed X            with --replay: play X times as fast (0.01 to 1000; default 1)
  --expect             with --replay: compare what the PC sends, unit by unit, with what the
                       PC sent in the capture; exit 1 at the first difference, naming it
  --play inbound|outbound
                       with --replay: play the units the module sent (inbound, the default)
                       or those the PC sent (outbound: the far station's view)
  --interface N        with --replay: the capture's interface to play (its number in the
                       file, from 0), when it holds several serial lines
  -q, --quiet          do not log radio traffic and setting changes
  -h, --help           show this help
      --version        print the version and exit

SIGINT or SIGTERM stops the simulator. A replay without --expect keeps the port open
after the last unit until then; with --expect it ends with its verdict (0 or 1), and a
stop before the verdict exits 128 + the signal's number. A capture that cannot be
replayed (missing, not pcapng, empty, without directions, no serial line or several
without --interface) exits 2.
)";
}

} // namespace sim
