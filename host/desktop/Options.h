#pragma once
// Command-line options of the desktop host.
#include <string>

namespace tt::host {

enum class AdsMode { Auto, Manual, None };

struct Options {
    bool headless = false;   // EGL without a window
    bool noRender = false;   // no GL at all
    bool fast = false;       // fixed 1/30 s steps, no sleeping
    std::string script;
    std::string trace;
    bool hasSeed = false;
    long seed = 0;
    int width = 960, height = 640;  // frame size in device pixels
    std::string assets;
    std::string writable;
    std::string promoHost;
    std::string privacyUrl;     // the privacy dialog's link; "" = none
    bool grownUpsGate = false;  // adult check before store and web pages
    AdsMode ads = AdsMode::Auto;
    int bannerHeight = 100;  // device pixels reported to the game
    bool openLinks = false;
    std::string stats;       // file for frame statistics (JSON), "" = none
    double quitAfter = 0;    // simulated seconds; 0: never
    bool help = false;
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

// False with a one-line message on a bad option.
bool parseOptions(int argc, const char* const* argv, Options& out, std::string& error);
std::string usageText();

}  // namespace tt::host
