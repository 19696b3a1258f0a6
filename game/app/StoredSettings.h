#pragma once
// Every key of the persistent store the game reads or writes, and the start
// values written on each launch. Values live in pb::KeyValueStore.
namespace key {
inline constexpr const char* soundState = "soundState";
inline constexpr const char* effectState = "effectState";
inline constexpr const char* touchState = "touchState";
inline constexpr const char* firstStart = "firstStart";
inline constexpr const char* isAdLoaded = "isAdLoaded";
inline constexpr const char* scaleY = "scaleY";
inline constexpr const char* adData = "adData";
inline constexpr const char* bannerAllowed = "bannerAllowed";
inline constexpr const char* useCase = "useCase";
inline constexpr const char* load = "load";
inline constexpr const char* show = "show";
inline constexpr const char* isOnLoading = "isOnLoading";
inline constexpr const char* isAdShowing = "isAdShowing";
inline constexpr const char* isOnMain = "isOnMain";
inline constexpr const char* HandPointerPosition = "HandPointerPosition";
inline constexpr const char* laodingImages = "laodingImages";
inline constexpr const char* downloadAdImageComplete = "downloadAdImageComplete";
inline constexpr const char* downloadExitImageComplete = "downloadExitImageComplete";
inline constexpr const char* downloadThumbImageComplete = "downloadThumbImageComplete";
inline constexpr const char* rulesMetaResponce = "rulesMetaResponce";
inline constexpr const char* rulesExitMetaResponce = "rulesExitMetaResponce";
inline constexpr const char* exitImagePath = "exitImagePath";
inline constexpr const char* adImagePath = "adImagePath";
inline constexpr const char* newImagePath = "newImagePath";
}  // namespace key

// Text meaning "nothing received yet" in the promotion keys.
inline constexpr const char* kStoredNull = "NULL";

namespace StoredSettings {
// The launch's start values, written by the policy scene's initialiser (and
// by tests that start from a launched state): scaleY false, adData 0;
// soundState, effectState, firstStart, touchState true; bannerAllowed false;
// useCase 2, load 5, show 1.
void writePolicyStartValues();
// Start values the splash scene writes: laodingImages true, the three
// download flags false, the five promotion strings "NULL".
void writeSplashStartValues();
}  // namespace StoredSettings
