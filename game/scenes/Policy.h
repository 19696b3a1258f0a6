#pragma once
// First scene of a launch: shows nothing, writes the stored start values and
// hands over to the splash scene.
#include "game/ads/loadAd.h"

namespace pb {
class Scene;
}

class Policy : public loadAd {
public:
    static pb::Scene* createScene();
    static Policy* create();
    bool init() override;
    void onEnterTransitionDidFinish() override;

    static constexpr double kWait = 0.4;
};
