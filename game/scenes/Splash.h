#pragma once
// The maker's animated logo with a jingle and a burst; resets the promotion
// state, starts the promotion downloads and moves on to the main menu.
#include "game/ads/loadAd.h"

namespace pb {
class Scene;
class ParticleSystem;
class Timeline;
}  // namespace pb

class Splash : public loadAd {
public:
    static pb::Scene* createScene();
    static Splash* create();
    bool init() override;
    void onEnterTransitionDidFinish() override;
    // Schedules the change to the main menu, once.
    void loadNextScene();

    pb::Node* getSplashRoot() const { return splashRoot; }
    pb::Timeline* getSplashTimeline() const { return splashTimeline; }
    pb::ParticleSystem* getPodiumBurst() const { return podiumBurst; }
    bool isNextSceneRequested() const { return nextSceneRequested; }

    static constexpr double kTimer = 5.0;       // from the start of the fade-in
    static constexpr double kMenuDelay = 1.0;   // loadNextScene -> main menu

private:
    pb::Node* splashRoot = nullptr;
    pb::Timeline* splashTimeline = nullptr;
    pb::ParticleSystem* podiumBurst = nullptr;
    bool nextSceneRequested = false;
};
