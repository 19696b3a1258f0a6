#pragma once
// Run-time settings the host gives the game (the rest is fixed in code).
#include <functional>
#include <string>

namespace GameConfig {
// Base address of the promotion server, e.g. "http://promo.example:8080/".
// Empty (the default): no promotion requests are made at all.
void setPromotionHost(const std::string& baseUrl);
const std::string& getPromotionHost();

// Address the privacy dialog's link opens.
void setPrivacyPolicyUrl(const std::string& url);
const std::string& getPrivacyPolicyUrl();

// What the exit panel's "yes" does after ending the director. Default: exit(0).
// Tests and hosts that want to finish their loop themselves replace it.
void setQuitHandler(std::function<void(int status)> handler);
void quitGame();
}  // namespace GameConfig
