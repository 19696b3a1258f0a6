#include "game/app/GameConfig.h"

#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/scene/Director.h"

namespace {
std::string g_promotionHost;
std::string g_privacyUrl = "https://kelpoworks.example/privacy";
std::function<void(int)> g_quit;
}  // namespace

namespace GameConfig {

void setPromotionHost(const std::string& baseUrl) {
    g_promotionHost = baseUrl;
    if (!g_promotionHost.empty() && g_promotionHost.back() != '/') g_promotionHost += '/';
}
const std::string& getPromotionHost() { return g_promotionHost; }

void setPrivacyPolicyUrl(const std::string& url) { g_privacyUrl = url; }
const std::string& getPrivacyPolicyUrl() { return g_privacyUrl; }

void setQuitHandler(std::function<void(int)> handler) { g_quit = std::move(handler); }

void quitGame() {
    pb::log("quit: ending the engine");
    pb::Director::getInstance()->end();
    if (g_quit) {
        g_quit(0);
        return;
    }
    std::exit(0);
}

}  // namespace GameConfig
