#include "host/desktop/Options.h"

#include <cmath>
#include <cstdlib>

namespace tt::host {

std::string usageText() {
    return
        "usage: tinytown [options]\n"
        "  --headless            no window; draw on headless EGL (captures and screenshots work)\n"
        "  --no-render           no GL at all (logic only)\n"
        "  --fast                fixed 1/30 s steps without sleeping\n"
        "  --script FILE         play an input script (see README, \"Desktop host\")\n"
        "  --trace FILE          write a JSON-lines trace of observable effects\n"
        "  --seed N              seed the random generator (reproducible runs)\n"
        "  --size WxH            frame size in device pixels (default 960x640)\n"
        "  --assets DIR          compiled assets folder (required)\n"
        "  --writable DIR        writable folder: store, downloads, captures\n"
        "  --promo-host URL      promotion server base URL\n"
        "  --privacy-url URL     privacy-policy page the privacy dialog's link opens\n"
        "  --grown-ups-gate      an adult check before any store or web page opens\n"
        "  --ads auto|manual|none  ad stand-in: auto-close after 3 s (default), wait for its\n"
        "                        close button, or never answer\n"
        "  --banner-height PX    banner height reported to the game (default 100)\n"
        "  --open-links          hand opened links to the desktop opener (otherwise traced only)\n"
        "  --quit-after SECONDS  end the run at this simulated time\n"
        "  --stats FILE          write frame statistics (CPU ms per frame, draw calls, peak memory)\n"
        "  --help                this text\n"
        "exit status: 0 normal end, 1 start-up failure, 2 bad option, 3 missing assets,\n"
        "             4 unreadable or malformed script, 5 a script line failed\n";
}

namespace {

bool toLong(const std::string& s, long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtol(s.c_str(), &end, 10);
    return end && *end == '\0';
}

}  // namespace

bool parseOptions(int argc, const char* const* argv, Options& o, std::string& err) {
    o = Options{};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string inlineValue;
        bool hasInline = false;
        if (a.rfind("--", 0) == 0) {
            size_t eq = a.find('=');
            if (eq != std::string::npos) {
                inlineValue = a.substr(eq + 1);
                a = a.substr(0, eq);
                hasInline = true;
            }
        }
        auto value = [&](std::string& v) -> bool {
            if (hasInline) {
                v = inlineValue;
                return true;
            }
            if (i + 1 >= argc) {
                err = "option " + a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        auto flag = [&](bool& f) -> bool {
            if (hasInline) {
                err = "option " + a + " takes no value";
                return false;
            }
            f = true;
            return true;
        };
        std::string v;
        if (a == "--headless") {
            if (!flag(o.headless)) return false;
        } else if (a == "--no-render") {
            if (!flag(o.noRender)) return false;
        } else if (a == "--fast") {
            if (!flag(o.fast)) return false;
        } else if (a == "--grown-ups-gate") {
            if (!flag(o.grownUpsGate)) return false;
        } else if (a == "--open-links") {
            if (!flag(o.openLinks)) return false;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--script") {
            if (!value(o.script)) return false;
        } else if (a == "--stats") {
            if (!value(o.stats)) return false;
        } else if (a == "--trace") {
            if (!value(o.trace)) return false;
        } else if (a == "--assets") {
            if (!value(o.assets)) return false;
        } else if (a == "--writable") {
            if (!value(o.writable)) return false;
        } else if (a == "--promo-host") {
            if (!value(o.promoHost)) return false;
            if (o.promoHost.rfind("http://", 0) != 0 && o.promoHost.rfind("https://", 0) != 0) {
                err = "--promo-host wants an http:// or https:// URL, got '" + o.promoHost + "'";
                return false;
            }
        } else if (a == "--privacy-url") {
            if (!value(o.privacyUrl)) return false;
            if (o.privacyUrl.rfind("http://", 0) != 0 && o.privacyUrl.rfind("https://", 0) != 0) {
                err = "--privacy-url wants an http:// or https:// URL, got '" + o.privacyUrl + "'";
                return false;
            }
        } else if (a == "--seed") {
            if (!value(v)) return false;
            if (!toLong(v, o.seed)) {
                err = "--seed wants an integer, got '" + v + "'";
                return false;
            }
            o.hasSeed = true;
        } else if (a == "--size") {
            if (!value(v)) return false;
            size_t x = v.find_first_of("xX");
            long w = 0, h = 0;
            if (x == std::string::npos || !toLong(v.substr(0, x), w) || !toLong(v.substr(x + 1), h) ||
                w < 16 || h < 16 || w > 16384 || h > 16384) {
                err = "--size wants WxH in pixels (16 to 16384), got '" + v + "'";
                return false;
            }
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (a == "--ads") {
            if (!value(v)) return false;
            if (v == "auto") o.ads = AdsMode::Auto;
            else if (v == "manual") o.ads = AdsMode::Manual;
            else if (v == "none") o.ads = AdsMode::None;
            else {
                err = "--ads wants auto, manual or none, got '" + v + "'";
                return false;
            }
        } else if (a == "--banner-height") {
            if (!value(v)) return false;
            long px;
            if (!toLong(v, px) || px < 0 || px > 4096) {
                err = "--banner-height wants pixels 0 to 4096, got '" + v + "'";
                return false;
            }
            o.bannerHeight = static_cast<int>(px);
        } else if (a == "--quit-after") {
            if (!value(v)) return false;
            char* end = nullptr;
            o.quitAfter = std::strtod(v.c_str(), &end);
            if (v.empty() || *end != '\0' || !std::isfinite(o.quitAfter) || o.quitAfter <= 0) {
                err = "--quit-after wants seconds > 0, got '" + v + "'";
                return false;
            }
        } else {
            err = "unknown option '" + std::string(argv[i]) + "' (see --help)";
            return false;
        }
    }
    if (o.headless && o.noRender) {
        err = "--headless and --no-render exclude each other";
        return false;
    }
    return true;
}

}  // namespace tt::host
