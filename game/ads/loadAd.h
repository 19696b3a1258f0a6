#pragma once
// Base of every scene: interstitial requests covered by a loading overlay with
// a progress bar, timed by the stored "useCase", "load" and "show".
#include "game/toolkit/Animations.h"
#include "game/toolkit/Music.h"

namespace pb {
class Menu;
class Sprite;
class ProgressTimer;
}  // namespace pb

class loadAd : public Animations, public Music {
public:
    loadAd();
    virtual ~loadAd();

    // Stores the layer (the scene itself) and an optional menu, then showImage().
    void loadInterAd(pb::Layer* layer, pb::Menu* menu);
    // Overlay, "hideAd", "requestAdMobInterstitial", and the timed sequence.
    void showImage();
    // Starts decoding the overlay's pictures on worker threads while the
    // scene builds (nothing when the spacing will skip the interstitial).
    // After the scene has emptied the texture cache.
    void prefetchOverlay();
    // Selector "returnFromAD": one log line.
    void returnFromAD(pb::Node* sender, pb::Ref* data);
    // Selector "onCloseReturn": the interstitial was closed.
    void onCloseReturn(pb::Node* sender, pb::Ref* data);

    // "load" and "show" as the sequence uses them: "load" 0 to 5 s, "show"
    // 0 to 4 s and never after "load" (the stored keys keep what was sent).
    static constexpr int kMaxLoadSeconds = 5;
    static constexpr int kMaxShowSeconds = 4;
    struct Timing {
        int load, show;
    };
    static Timing clampTiming(int load, int show);
    // Forgets when the last interstitial was shown (a fresh run, tests).
    static void resetInterstitialSpacing();

    pb::Sprite* getAdOverlay() const { return adOverlay; }
    pb::ProgressTimer* getAdBar() const { return adBar; }

protected:
    // Registers "onCloseReturn" and sends "loadAdMobInterstitial".
    void showStep();
    pb::Ref* selectorTarget();
    void overlayDoneA();
    void overlayDoneB(const char* logLine);
    void overlayDoneC();

    pb::Layer* adLayer = nullptr;
    pb::Menu* adMenu = nullptr;
    pb::Sprite* adOverlay = nullptr;
    pb::Sprite* adStrip = nullptr;
    pb::ProgressTimer* adBar = nullptr;
    pb::Vec2 adBarPosition;
};
