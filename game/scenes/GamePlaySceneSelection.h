#pragma once
// The activity map: ten numbered buttons and a hand that bounces next to the
// button after the activity the child last left.
#include "engine/base/Math.h"
#include "engine/base/RefPtr.h"
#include "game/ads/loadAd.h"

namespace pb {
class Scene;
class Sprite;
class ParticleSystem;
class Timeline;
class Touch;
class Event;
struct Acceleration;
}  // namespace pb

class GamePlaySceneSelection : public loadAd {
public:
    static pb::Scene* createScene();
    static GamePlaySceneSelection* create();
    ~GamePlaySceneSelection() override;
    bool init() override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);
    void onAcceleration(pb::Acceleration* acc, pb::Event* event);

    // Index into the spot tables for a stored "HandPointerPosition": 0..9 as
    // stored; 10 (home from the popup after the last activity) and anything
    // else out of range point back at button 1, where a new round starts.
    static int spotIndex(int stored);
    static pb::Vec2 pointerSpot(int index);
    static pb::Vec2 indicatorSpot(int index);

    pb::Node* getLayoutRoot() const { return layoutRoot.get(); }
    pb::Node* getButtonsNode() const { return buttonsNode; }
    pb::Node* getActivityButton(int k) const { return (k >= 1 && k <= 10) ? activityButtons[k - 1] : nullptr; }
    pb::Sprite* getHomeButton() const { return homeButton.get(); }
    pb::Node* getHandPointer() const { return handPointer; }
    pb::Node* getIndicator() const { return indicator; }
    pb::ParticleSystem* getClickSpark() const { return clickSpark.get(); }

private:
    void leave(pb::Scene* next);

    // Made by init, added on the first entry; held for the layer's life.
    pb::RefPtr<pb::Node> layoutRoot;
    pb::Timeline* layoutTimeline = nullptr;
    pb::Node* buttonsNode = nullptr;
    pb::Timeline* buttonsTimeline = nullptr;
    pb::Node* activityButtons[10] = {};
    pb::RefPtr<pb::Sprite> homeButton;
    pb::RefPtr<pb::ParticleSystem> clickSpark;
    pb::Node* handPointer = nullptr;
    pb::Node* indicator = nullptr;
    pb::Vec2 pointerSpots[10];
    pb::Vec2 indicatorSpots[10];
    pb::Node* exitMenuLayer = nullptr;
    bool treeAdded = false;  // the held nodes are added on the first entry only
};
