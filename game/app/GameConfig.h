#pragma once
// Run-time settings the host gives the game (the rest is fixed in code).
#include <functional>
#include <string>

namespace GameConfig {
// Base address of the promotion server, e.g. "http://promo.example:8080/".
// Empty (the default): no promotion requests are made at all.
void setPromotionHost(const std::string& baseUrl);
const std::string& getPromotionHost();

// Address of the app maker's privacy policy, opened by the privacy dialog's
// link. Empty (the default): the link opens nothing. Only http:// and https://
// addresses are accepted; anything else is refused with a log line and leaves
// the setting empty.
bool setPrivacyPolicyUrl(const std::string& url);
const std::string& getPrivacyPolicyUrl();

// Seconds that must pass after an interstitial was shown before an activity
// entry asks for the next one. 0 (the default): every entry asks. Negative
// values count as 0.
void setMinSecondsBetweenInterstitials(double seconds);
double getMinSecondsBetweenInterstitials();

// The grown-ups' gate: when on, a store page or an outside web page opens only
// after the adult check (GrownUpsGate). Off by default.
void setGrownUpsGate(bool on);
bool getGrownUpsGate();

// What the exit panel's "yes" does after ending the director. Default: exit(0).
// Tests and hosts that want to finish their loop themselves replace it.
void setQuitHandler(std::function<void(int status)> handler);
void quitGame();
}  // namespace GameConfig
