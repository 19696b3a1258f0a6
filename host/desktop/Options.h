#pragma once
// Command-line options of the desktop host. One table (optionTable) drives
// both the parser and the --help text, so the two cannot disagree.
#include <string>
#include <vector>

namespace tt::host {

enum class AdsMode { Auto, Manual, None };

struct Options {
    bool headless = false;   // EGL without a window
    bool noRender = false;   // no GL at all
    bool fast = false;       // fixed 1/30 s steps, no sleeping
    bool fullscreen = false; // start the window full screen
    std::string script;
    std::string trace;
    bool hasSeed = false;
    long seed = 0;
    int width = 960, height = 640;  // frame size in device pixels
    std::string assets;      // "" = the assets folder beside bin/
    std::string writable;    // "" = the default data folder
    std::string promoHost;
    std::string privacyUrl;     // the privacy dialog's link; "" = none
    bool grownUpsGate = false;  // adult check before store and web pages
    AdsMode ads = AdsMode::Auto;
    int bannerHeight = 100;  // device pixels reported to the game
    bool openLinks = false;
    std::string stats;       // file for frame statistics (JSON), "" = none
    bool fullRedraw = false; // no partial redraw
    double quitAfter = 0;    // simulated seconds; 0: never
    bool reset = false;      // remove the store before starting
    bool verbose = false;    // every log line on stderr
    bool quiet = false;      // errors only on stderr
    bool help = false;
    bool version = false;
};

// Exit statuses of the host.
enum ExitCode {
    kExitOk = 0,
    kExitFailure = 1,        // start-up failed (window, GL, trace file)
    kExitBadOption = 2,
    kExitNoAssets = 3,
    kExitBadScript = 4,      // unreadable or malformed script
    kExitScriptFailed = 5,   // a line failed when it ran (node not found, expect failed)
};

struct OptionSpec {
    const char* name;  // "--assets"
    const char* arg;   // value placeholder ("DIR"); null for a flag
    const char* help;  // '\n' starts a continuation line
    // Stores the value (flags get ""); false with a message on a bad one.
    bool (*apply)(Options& o, const std::string& value, std::string& error);
};

const std::vector<OptionSpec>& optionTable();

// False with a one-line message on a bad option. "--name=value" and
// "--name value" both work.
bool parseOptions(int argc, const char* const* argv, Options& out, std::string& error);
std::string usageText();
// "tinytown 1.2.3"
std::string versionText();

}  // namespace tt::host
