/*
 * Keeps process-wide settings in file-level variables behind setters and getters, and ends the
 * game on request. The setters normalise what they are given, so readers get a usable value or an
 * empty one.
 */
#include "game/app/GameConfig.h"

#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "game/ads/PromoLists.h"

namespace {
std::string g_promotionHost;
// Build-time defaults (CMake cache: TT_PRIVACY_URL, TT_GROWN_UPS_GATE,
// TT_MIN_SECONDS_BETWEEN_INTERSTITIALS); the host's options override them.
#ifndef TT_PRIVACY_URL
#define TT_PRIVACY_URL ""
#endif
#ifndef TT_GROWN_UPS_GATE
#define TT_GROWN_UPS_GATE 0
#endif
#ifndef TT_MIN_SECONDS_BETWEEN_INTERSTITIALS
#define TT_MIN_SECONDS_BETWEEN_INTERSTITIALS 0
#endif
// The build's address passes the same test as the setter's; a refused one becomes empty.
std::string g_privacyUrl = promo::isFetchableUrl(TT_PRIVACY_URL) ? TT_PRIVACY_URL : "";
double g_minSecondsBetweenInterstitials = TT_MIN_SECONDS_BETWEEN_INTERSTITIALS > 0 ? TT_MIN_SECONDS_BETWEEN_INTERSTITIALS : 0;
bool g_grownUpsGate = TT_GROWN_UPS_GATE != 0;
std::function<void(int)> g_quit;
}  // namespace

namespace GameConfig {

void setPromotionHost(const std::string& baseUrl) {
    g_promotionHost = baseUrl;
    // "a/b" becomes "a/b/", so a relative path can be appended directly; an empty host stays
    // empty.
    if (!g_promotionHost.empty() && g_promotionHost.back() != '/') g_promotionHost += '/';
}
const std::string& getPromotionHost() { return g_promotionHost; }

bool setPrivacyPolicyUrl(const std::string& url) {
    // An empty address is accepted and clears the setting. A refused one also drops the previous
    // address.
    if (!url.empty() && !promo::isFetchableUrl(url)) {
        pb::log("privacy policy: refusing address \"%s\" (only http and https)", url.substr(0, 80).c_str());
        g_privacyUrl.clear();
        return false;
    }
    g_privacyUrl = url;
    return true;
}
const std::string& getPrivacyPolicyUrl() { return g_privacyUrl; }

void setMinSecondsBetweenInterstitials(double seconds) {
    // Negative values and NaN both fail the comparison and become 0.
    g_minSecondsBetweenInterstitials = seconds > 0 ? seconds : 0;
}
double getMinSecondsBetweenInterstitials() { return g_minSecondsBetweenInterstitials; }

void setGrownUpsGate(bool on) { g_grownUpsGate = on; }
bool getGrownUpsGate() { return g_grownUpsGate; }

void setQuitHandler(std::function<void(int)> handler) { g_quit = std::move(handler); }

void quitGame() {
    pb::log("quit: ending the engine");
    pb::Director::getInstance()->end();
    // With a handler set, quitGame returns to its caller; without one the process ends here.
    if (g_quit) {
        g_quit(0);
        return;
    }
    std::exit(0);
}

}  // namespace GameConfig
