#include "game/ads/StoreLinks.h"

#include "engine/base/Log.h"
#include "engine/platform/openurl/OpenURL.h"
#include "game/ads/PromoLists.h"

bool openStorePage(const std::string& appId) {
    if (!promo::isValidAppId(appId)) {
        pb::log("store link: refusing app id \"%s\"", appId.substr(0, 80).c_str());
        return false;
    }
    return pb::OpenURL::open(std::string(kStoreDetails) + appId);
}

bool openLink(const std::string& url) {
    if (url.empty()) return false;
    return pb::OpenURL::open(url);
}
