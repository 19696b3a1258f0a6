#pragma once
// Activity 4, making pizza: cheese, milk and sugar into the bowl, mixing, the
// dough on the board and rolled, three vegetables cut and put on the base,
// the oven, ketchup, and four toppings dragged onto the pizza.
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "game/ads/loadAd.h"
#include "game/toolkit/activity/ActivityFrame.h"

namespace pb {
class Node;
class Sprite;
class ParticleSystem;
class Timeline;
class PhysicsWorld;
class Touch;
class Event;
}  // namespace pb

class GamePlayScenePizza : public loadAd {
public:
    static constexpr int kNumber = 4;

    // The tap steps, in the order they become ready.
    enum Tap {
        Cheese, Milk, Sugar, Spoon, Bowl, Roller, Cut1, Cut2, Cut3,
        Btn1, Btn2, Btn3, OvenOn, OvenOff, Ketchup, kTapCount
    };

    static pb::Scene* createScene();
    static GamePlayScenePizza* create(pb::PhysicsWorld* world);
    using loadAd::init;
    bool init(pb::PhysicsWorld* world);
    void setPhyWorld(pb::PhysicsWorld* world);
    void onScreenShot(bool succeeded, const std::string& path);
    // Endless idle turns of the three children.
    void girlAnimations2();

    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);
    void onTouchMoved(pb::Touch* touch, pb::Event* event);
    void onTouchEnded(pb::Touch* touch, pb::Event* event);

    // ---- state (public so tests can watch the steps) -------------------
    activity::Frame frame;
    pb::Node* layoutRoot = nullptr;
    pb::Timeline* layoutTimeline = nullptr;
    activity::Frame::KitchenCast cast;
    pb::ParticleSystem* ovenSpark = nullptr;
    pb::Node* plate = nullptr;

    // One tap step: its node, the frame shown first (-1: none), its animation
    // and the sequence run after it; the last entry of the sequence readies
    // the next step.
    struct TapStep {
        pb::Node* node = nullptr;
        int frame = -1;
        std::string animation;
        bool hidesHand = false;
        bool machine = false;  // the oven button has its own click
        std::vector<activity::Step> sequence;
    };
    TapStep taps[kTapCount];
    bool stepReady[kTapCount] = {};

    pb::Node* items[4] = {};
    pb::Vec2 itemHome[4];
    int itemPickFrame[4] = {};
    int currentItem = 0;
    activity::Drag toppings[4];  // ready / dragging of each topping

private:
    void buildSteps();
    void toppingLanded(int k);
};
