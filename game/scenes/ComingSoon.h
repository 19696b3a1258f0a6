#pragma once
// Stand-in for an activity that is not built yet: a picture that says so and
// a home button back to the map.
#include "game/ads/loadAd.h"

namespace pb {
class Scene;
class Sprite;
class Touch;
class Event;
}  // namespace pb

class ComingSoon : public loadAd {
public:
    static pb::Scene* createScene(int activityNumber);
    static ComingSoon* create(int activityNumber);
    using loadAd::init;
    bool init(int activityNumber);
    void onEnterTransitionDidFinish() override;
    bool onTouchBegan(pb::Touch* touch, pb::Event* event);

    int getActivityNumber() const { return activityNumber; }
    pb::Sprite* getHomeButton() const { return homeButton; }
    pb::Sprite* getPicture() const { return picture; }

private:
    int activityNumber = 0;
    pb::Sprite* picture = nullptr;
    pb::Sprite* homeButton = nullptr;
    bool leaving = false;
};
