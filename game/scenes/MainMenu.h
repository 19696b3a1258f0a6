#pragma once
// The title screen: title, three idle characters, a car, play and more-games
// buttons; music, the sound button and the promotion popup.
#include "game/ads/loadAd.h"

namespace pb {
class Scene;
class ParticleSystem;
class Timeline;
class Touch;
class Event;
struct Acceleration;
}  // namespace pb
class mainAd;

class MainMenu : public loadAd {
public:
    static pb::Scene* createScene();
    static MainMenu* create();
    ~MainMenu() override;
    bool init() override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);
    void onTouchMoved(pb::Touch* touch, pb::Event* event);
    void onTouchEnded(pb::Touch* touch, pb::Event* event);
    void onTouchCancelled(pb::Touch* touch, pb::Event* event);
    void onAcceleration(pb::Acceleration* acc, pb::Event* event);

    // Each character in turn plays "ani1" while the others breathe; forever.
    void girlAnimations();

    static constexpr const char* kStoreLink = "market://search?q=pub:Kelpo+Works";
    static constexpr double kGirlStep = 3.333333;

    pb::Node* getLayoutRoot() const { return layoutRoot; }
    pb::Node* getPlayNode() const { return playNode; }
    pb::Node* getMoreGamesNode() const { return moreGamesNode; }
    pb::Node* getTitleNode() const { return titleNode; }
    pb::Timeline* getTitleTimeline() const { return titleTimeline; }
    pb::ParticleSystem* getTouchSpark() const { return touchSpark; }
    bool isTitleTouchReady() const { return titleTouchReady; }
    mainAd* getMainAdLayer() const { return mainAdLayer; }

private:
    pb::Node* layoutRoot = nullptr;
    pb::Timeline* layoutTimeline = nullptr;
    pb::Node* playNode = nullptr;
    pb::Timeline* playTimeline = nullptr;
    pb::Node* moreGamesNode = nullptr;
    pb::Timeline* moreGamesTimeline = nullptr;
    pb::Node* titleNode = nullptr;
    pb::Timeline* titleTimeline = nullptr;
    pb::Node* boyNode = nullptr;
    pb::Timeline* boyTimeline = nullptr;
    pb::Node* girl1Node = nullptr;
    pb::Timeline* girl1Timeline = nullptr;
    pb::Node* girl2Node = nullptr;
    pb::Timeline* girl2Timeline = nullptr;
    pb::Node* carNode = nullptr;
    pb::Timeline* carTimeline = nullptr;
    pb::ParticleSystem* touchSpark = nullptr;
    bool titleTouchReady = false;
    mainAd* mainAdLayer = nullptr;
    bool treeAdded = false;  // layout tree held from init until the scene is entered
};
