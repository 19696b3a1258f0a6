#pragma once
// The title screen: title, three idle characters, a car, play and more-games
// buttons; music, the sound button and the promotion popup.
#include "engine/base/RefPtr.h"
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

    pb::Node* getLayoutRoot() const { return layoutRoot.get(); }
    pb::Node* getPlayNode() const { return playNode; }
    pb::Node* getMoreGamesNode() const { return moreGamesNode; }
    pb::Node* getTitleNode() const { return titleNode; }
    pb::Timeline* getTitleTimeline() const { return titleTimeline.get(); }
    pb::ParticleSystem* getTouchSpark() const { return touchSpark; }
    bool isTitleTouchReady() const { return titleTouchReady; }
    mainAd* getMainAdLayer() const { return mainAdLayer; }

private:
    // The layout tree and the timelines started on entry are made by init and
    // must outlive the gap until onEnter adds and starts them; they are held
    // for the layer's life. The car's timeline starts in init and is the
    // action manager's.
    pb::RefPtr<pb::Node> layoutRoot;
    pb::RefPtr<pb::Timeline> layoutTimeline;
    pb::Node* playNode = nullptr;
    pb::RefPtr<pb::Timeline> playTimeline;
    pb::Node* moreGamesNode = nullptr;
    pb::RefPtr<pb::Timeline> moreGamesTimeline;
    pb::Node* titleNode = nullptr;
    pb::RefPtr<pb::Timeline> titleTimeline;
    pb::Node* boyNode = nullptr;
    pb::RefPtr<pb::Timeline> boyTimeline;
    pb::Node* girl1Node = nullptr;
    pb::RefPtr<pb::Timeline> girl1Timeline;
    pb::Node* girl2Node = nullptr;
    pb::RefPtr<pb::Timeline> girl2Timeline;
    pb::Node* carNode = nullptr;
    pb::Timeline* carTimeline = nullptr;
    pb::ParticleSystem* touchSpark = nullptr;
    bool titleTouchReady = false;
    mainAd* mainAdLayer = nullptr;
    bool treeAdded = false;  // the layout tree is added on the first entry only
};
