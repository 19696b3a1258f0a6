#pragma once
// Opening store and web pages. Every link is traced; the desktop opener runs
// only when the host switched it on (pb::OpenURL). With the grown-ups' gate on
// (GameConfig), a link opens only once the adult check is passed.
#include <string>

inline constexpr const char* kStoreDetails = "market://details?id=";
inline constexpr const char* kStorePublisher = "market://search?q=pub:Kelpo+Works";
inline constexpr const char* kOwnAppId = "net.kelpoworks.TinyTownTales";

// "market://details?id=" + appId, only for a well-formed app id; false (and a
// log line) otherwise.
bool openStorePage(const std::string& appId);
// Any other link (publisher search, privacy page).
bool openLink(const std::string& url);
