#pragma once
// Activity 7, ice cream: cut four fruits, fill the machine, choose a cone,
// pull the handle, chill it in the freezer, decorate it and tap the tick.
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "game/ads/loadAd.h"
#include "game/toolkit/activity/ActivityFrame.h"

namespace pb {
class Node;
class Sprite;
class Timeline;
class PhysicsWorld;
class Touch;
class Event;
}  // namespace pb

class GamePlaySceneIceCream : public loadAd {
public:
    static pb::Scene* createScene();
    static GamePlaySceneIceCream* create(pb::PhysicsWorld* world);
    using loadAd::init;
    virtual bool init(pb::PhysicsWorld* world);
    void setPhyWorld(pb::PhysicsWorld* world);
    void onScreenShot(bool succeeded, const std::string& path);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);
    void onTouchMoved(pb::Touch* touch, pb::Event* event);
    void onTouchEnded(pb::Touch* touch, pb::Event* event);

    // The three children take turns forever.
    void girlAnimations2();

    static constexpr int kNumber = 7;
    static const pb::Vec2 kConeSpot;     // under the machine's nozzle
    static const pb::Vec2 kDecoLanding;  // where a decoration lands on the cone
    // Decoration spot of categories 1-3 on the cone, by cone (cone-local).
    static const pb::Vec2 kDecoSpot[3][4];

    // One tap step: its node, its ready flag, the frame shown first (-1: none),
    // the animation, whether it hides the hand, and its sequence.
    struct TapStep {
        pb::Node** node = nullptr;
        bool* ready = nullptr;
        int frame = -1;
        std::string animation;
        const char* sound = "sounds/selection.mp3";
        bool hidesHand = false;
        bool* closes = nullptr;  // the choice this step ends
        std::vector<activity::Step> steps;
    };

    // ---- state (public so tests can watch the steps) -------------------
    activity::Frame frame;
    pb::Node* layoutRoot = nullptr;
    pb::Timeline* layoutTimeline = nullptr;
    activity::Frame::KitchenCast cast;

    pb::Node* fruits[4] = {};
    pb::Node* knifeNode = nullptr;
    pb::Node* pieces[3] = {};
    pb::Node* cones[4] = {};
    pb::Sprite* coneNode = nullptr;
    pb::Node* scoops[4] = {};
    pb::Sprite* coneDecorations[4] = {};
    pb::Node* gridButtons[4] = {};
    pb::Node* decoItems[4][6] = {};
    pb::Sprite* flyingDeco = nullptr;
    pb::Node* tickButton = nullptr;
    pb::Node* freezerNode = nullptr;
    pb::Node* handleNode = nullptr;
    int currentCone = 0;

    bool fruitReady[4] = {};
    bool cutReady[4] = {};
    bool pieceReady[3] = {};
    bool handleReady = false;
    bool freezerInReady = false;
    bool freezerOutReady = false;
    bool tickReady = false;
    bool conesOpen = false;   // from the cones' arrival to the handle
    bool decorating = false;  // grid buttons and decorations: from "btnsCome" to the tick

    std::vector<TapStep> tapSteps;  // rows 1-11, then 12-14

private:
    void buildSteps();
    void runTapStep(TapStep& s);
    void chooseCone(int i, const pb::Vec2& p);
    void decorate(int c, int i, const pb::Vec2& p);
};
