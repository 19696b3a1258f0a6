#include "game/ads/StoreLinks.h"

#include "engine/base/Log.h"
#include "engine/platform/openurl/OpenURL.h"
#include "game/ads/GrownUpsGate.h"
#include "game/ads/PromoLists.h"
#include "game/app/GameConfig.h"

namespace {
// Every link leaves the game here: through the grown-ups' check when it is on.
bool leaveGame(const std::string& url) {
    if (!GameConfig::getGrownUpsGate()) return pb::OpenURL::open(url);
    // After the check the link opens or OpenURL logs and traces the refusal.
    if (!GrownUpsGate::ask([url] { (void)pb::OpenURL::open(url); })) {
        pb::log("link not opened: the grown-ups' check cannot be shown");
        return false;
    }
    return true;
}
}  // namespace

bool openStorePage(const std::string& appId) {
    if (!promo::isValidAppId(appId)) {
        pb::log("store link: refusing app id \"%s\"", appId.substr(0, 80).c_str());
        return false;
    }
    return leaveGame(std::string(kStoreDetails) + appId);
}

bool openLink(const std::string& url) {
    if (url.empty()) return false;
    return leaveGame(url);
}
