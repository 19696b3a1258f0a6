/*
 * Turns the command line into an Options struct and prints the help from the same table.
 * parseOptions looks up each argument in optionTable, works out its value and hands both to the
 * entry's apply function, which checks the value and stores it. It stops at the first error; rules
 * that involve two options are checked once all arguments are read. usageText walks the same
 * entries in table order, so an option added there is parsed and documented together.
 */
#include "host/desktop/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#ifndef TT_VERSION
// Used only when the build defines no version of its own.
#define TT_VERSION "0.0.0"
#endif

namespace tt::host {

namespace {

// Whole text as a base-10 integer that fits a long.
bool toLong(const std::string& s, long& v) {
    // An empty text needs its own test: strtol would consume nothing and leave end on the
    // terminator, which looks like success.
    if (s.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a stale ERANGE from an earlier call
    // would reject a good number. v is overwritten even when the result is false.
    errno = 0;
    v = std::strtol(s.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

}  // namespace

const std::vector<OptionSpec>& optionTable() {
    // Built on the first call and kept for the whole run, so references to it and to its entries
    // stay valid. The lambdas capture nothing, which lets them convert to the plain function
    // pointer in OptionSpec. A flag's lambda returns its own assignment, which is true and so also
    // reports success.
    static const std::vector<OptionSpec> table = {
        {"--headless", nullptr, "no window; draw on headless EGL (captures and screenshots work)",
         [](Options& o, const std::string&, std::string&) { return o.headless = true; }},
        {"--no-render", nullptr, "no GL at all (logic only; screenshots are skipped)",
         [](Options& o, const std::string&, std::string&) { return o.noRender = true; }},
        {"--fast", nullptr, "fixed 1/30 s steps without sleeping",
         [](Options& o, const std::string&, std::string&) { return o.fast = true; }},
        {"--fullscreen", nullptr, "start full screen (F11 switches in the window)",
         [](Options& o, const std::string&, std::string&) { return o.fullscreen = true; }},
        {"--script", "FILE", "play an input script (see README, \"Scripts\")",
         [](Options& o, const std::string& v, std::string&) {
             o.script = v;
             return true;
         }},
        {"--trace", "FILE", "write a JSON-lines trace of observable effects",
         [](Options& o, const std::string& v, std::string&) {
             o.trace = v;
             return true;
         }},
        {"--seed", "N", "seed the random generator (default: the clock)",
         [](Options& o, const std::string& v, std::string& err) {
             if (!toLong(v, o.seed)) {
                 err = "--seed wants an integer that fits 64 bits, got '" + v + "'";
                 return false;
             }
             // hasSeed tells an explicit "--seed 0" from no seed at all, since seed is 0 in both
             // cases.
             return o.hasSeed = true;
         }},
        {"--size", "WxH", "frame size in device pixels (default 960x640)",
         [](Options& o, const std::string& v, std::string& err) {
             // Splits at the first x or X: "1280x720" gives 1280 and 720, while "1x2x3" fails
             // because "2x3" is not a whole number. The limits are tested on the longs, before
             // they are narrowed to int.
             size_t x = v.find_first_of("xX");
             long w = 0, h = 0;
             if (x == std::string::npos || !toLong(v.substr(0, x), w) || !toLong(v.substr(x + 1), h) || w < 16 ||
                 h < 16 || w > 16384 || h > 16384) {
                 err = "--size wants WxH in pixels (16 to 16384), got '" + v + "'";
                 return false;
             }
             o.width = static_cast<int>(w);
             o.height = static_cast<int>(h);
             return true;
         }},
        {"--assets", "DIR",
         "compiled assets folder (default: ../assets from the program,\n"
         "or ../share/tinytown/assets once installed)",
         [](Options& o, const std::string& v, std::string&) {
             o.assets = v;
             return true;
         }},
        {"--writable", "DIR",
         "the game's data folder: store, downloads, captures\n"
         "(default $XDG_DATA_HOME/tinytown/, else ~/.local/share/tinytown/)",
         [](Options& o, const std::string& v, std::string&) {
             o.writable = v;
             return true;
         }},
        {"--reset", nullptr, "remove the saved store (of the data folder) before starting",
         [](Options& o, const std::string&, std::string&) { return o.reset = true; }},
        {"--promo-host", "URL", "promotion server base URL (default: none, no promotion requests)",
         [](Options& o, const std::string& v, std::string& err) {
             if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) {
                 err = "--promo-host wants an http:// or https:// URL, got '" + v + "'";
                 return false;
             }
             o.promoHost = v;
             return true;
         }},
        {"--privacy-url", "URL", "privacy-policy page the privacy dialog's link opens (http/https)",
         [](Options& o, const std::string& v, std::string& err) {
             if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) {
                 err = "--privacy-url wants an http:// or https:// URL, got '" + v + "'";
                 return false;
             }
             o.privacyUrl = v;
             return true;
         }},
        {"--grown-ups-gate", nullptr, "an adult check before any store or web page opens",
         [](Options& o, const std::string&, std::string&) { return o.grownUpsGate = true; }},
        {"--ads", "auto|manual|none",
         "ad stand-in: auto-close after 3 s (default), wait for its\nclose button, or never answer",
         [](Options& o, const std::string& v, std::string& err) {
             if (v == "auto") o.ads = AdsMode::Auto;
             else if (v == "manual") o.ads = AdsMode::Manual;
             else if (v == "none") o.ads = AdsMode::None;
             else {
                 err = "--ads wants auto, manual or none, got '" + v + "'";
                 return false;
             }
             return true;
         }},
        {"--banner-height", "PX", "banner height reported to the game (default 100)",
         [](Options& o, const std::string& v, std::string& err) {
             long px;
             // px has no value until toLong succeeds or fails on a non-empty text; the order of
             // the tests keeps it from being read after a failure.
             if (!toLong(v, px) || px < 0 || px > 4096) {
                 err = "--banner-height wants pixels 0 to 4096, got '" + v + "'";
                 return false;
             }
             o.bannerHeight = static_cast<int>(px);
             return true;
         }},
        {"--open-links", nullptr, "hand opened links to the desktop opener (otherwise traced only)",
         [](Options& o, const std::string&, std::string&) { return o.openLinks = true; }},
        {"--quit-after", "SECONDS", "end the run at this simulated time",
         [](Options& o, const std::string& v, std::string& err) {
             char* end = nullptr;
             o.quitAfter = std::strtod(v.c_str(), &end);
             // strtod also accepts "inf" and "nan", hence the isfinite test. Zero is refused
             // because a quitAfter of 0 means the run never ends by itself. The field is already
             // overwritten when the test fails.
             if (v.empty() || *end != '\0' || !std::isfinite(o.quitAfter) || o.quitAfter <= 0) {
                 err = "--quit-after wants seconds > 0, got '" + v + "'";
                 return false;
             }
             return true;
         }},
        {"--stats", "FILE", "write frame statistics (CPU ms per frame, draw calls, peak memory)",
         [](Options& o, const std::string& v, std::string&) {
             o.stats = v;
             return true;
         }},
        {"--full-redraw", nullptr, "draw every frame whole (by default only what changed is redrawn\n"
                                   "where the surface keeps the last frame)",
         [](Options& o, const std::string&, std::string&) { return o.fullRedraw = true; }},
        {"--verbose", nullptr, "print every log line on stderr (default: warnings and errors)",
         [](Options& o, const std::string&, std::string&) { return o.verbose = true; }},
        {"--quiet", nullptr, "print errors only on stderr (the trace keeps every line)",
         [](Options& o, const std::string&, std::string&) { return o.quiet = true; }},
        {"--version", nullptr, "print the version and exit",
         [](Options& o, const std::string&, std::string&) { return o.version = true; }},
        {"--help", nullptr, "this text (also -h)",
         [](Options& o, const std::string&, std::string&) { return o.help = true; }},
    };
    return table;
}

std::string versionText() { return std::string("tinytown ") + TT_VERSION; }

std::string usageText() {
    // Help text starts at this column. "  --seed N" is 10 characters long and gets 14 spaces; "
    // --ads auto|manual|none" already fills 24, so it gets just two spaces and its first help line
    // starts at 26.
    constexpr size_t kColumn = 24;
    std::string out = "usage: tinytown [options]\n";
    for (const OptionSpec& s : optionTable()) {
        std::string head = std::string("  ") + s.name;
        if (s.arg) head += std::string(" ") + s.arg;
        head += head.size() + 2 <= kColumn ? std::string(kColumn - head.size(), ' ') : "  ";
        std::string help = s.help;
        size_t start = 0;
        while (true) {
            size_t nl = help.find('\n', start);
            // Only the first piece follows the option's name; later ones are indented to the
            // column. On the last piece nl is npos, and npos - start is still large enough for
            // substr to run to the end.
            out += (start == 0 ? head : std::string(kColumn, ' ')) + help.substr(start, nl - start) + "\n";
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }
    out +=
        "saved data: the store \"tinytown.sqlite\" (with its -wal/-shm files), downloads and captures\n"
        "            live in the data folder (--writable); --reset or deleting the file clears it\n"
        "exit status: 0 normal end, 1 start-up failure, 2 bad option, 3 missing assets,\n"
        "             4 unreadable or malformed script, 5 a script line failed\n";
    return out;
}

// Resets o first, so nothing from an earlier call survives. After a failure o keeps whatever was
// stored before the bad argument. When an option is repeated, the later value replaces the earlier
// one.
bool parseOptions(int argc, const char* const* argv, Options& o, std::string& err) {
    o = Options{};
    const auto& table = optionTable();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h") a = "--help";
        std::string value;
        bool hasInline = false;
        if (a.rfind("--", 0) == 0) {
            // The cut is at the first '=', so a value may contain more of them: "--assets=a=b"
            // gives "a=b".
            size_t eq = a.find('=');
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                a = a.substr(0, eq);
                // Remembered apart from the value, so "--trace=" counts as giving an empty value
                // and does not swallow the next argument.
                hasInline = true;
            }
        }
        const OptionSpec* opt = nullptr;
        for (const OptionSpec& s : table)
            if (a == s.name) opt = &s;
        if (!opt) {
            err = "unknown option '" + std::string(argv[i]) + "' (see --help)";
            return false;
        }
        if (!opt->arg && hasInline) {
            err = "option " + a + " takes no value";
            return false;
        }
        if (opt->arg && !hasInline) {
            if (i + 1 >= argc) {
                err = "option " + a + " needs a value (" + opt->arg + ")";
                return false;
            }
            // The next argument is taken as it is, even with a leading dash, which lets "--seed
            // -5" work. Advancing i keeps the loop from reading it again as an option.
            value = argv[++i];
        }
        if (!opt->apply(o, value, err)) return false;
    }
    // Checked after the loop so that the order of the options on the command line makes no
    // difference. These rules also apply when --help or --version is given, as those only set a
    // flag here.
    if (o.headless && o.noRender) {
        err = "--headless and --no-render exclude each other";
        return false;
    }
    if (o.fullscreen && (o.headless || o.noRender)) {
        err = "--fullscreen needs a window (not with --headless or --no-render)";
        return false;
    }
    if (o.verbose && o.quiet) {
        err = "--verbose and --quiet exclude each other";
        return false;
    }
    return true;
}

}  // namespace tt::host
