#pragma once
// Activity 1, getting ready: television, phone, shirt from four pieces and its
// pattern, combing, perfume, painting the heart on the cap.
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

class GamePlayScene1 : public loadAd {
public:
    static pb::Scene* createScene();
    static GamePlayScene1* create(pb::PhysicsWorld* world);
    using loadAd::init;
    bool init(pb::PhysicsWorld* world);
    void setPhyWorld(pb::PhysicsWorld* world);
    void onScreenShot(bool succeeded, const std::string& path);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);
    void onTouchMoved(pb::Touch* touch, pb::Event* event);
    void onTouchEnded(pb::Touch* touch, pb::Event* event);

    static constexpr int kRubThreshold = 240;  // move events: opacity counts up to it

    // ---- state (public so tests can watch the steps) -------------------
    activity::Frame frame;
    pb::Node* layoutRoot = nullptr;
    pb::Timeline* layoutTimeline = nullptr;
    pb::Node* girl2Node = nullptr;
    pb::Timeline* girl2Timeline = nullptr;
    pb::Node* curtainsNode = nullptr;
    pb::Timeline* curtainsTimeline = nullptr;
    pb::ParticleSystem* hairSpark = nullptr;

    pb::Node* remote = nullptr;
    pb::Node* phone = nullptr;
    pb::Node* keyTwo = nullptr;
    pb::Node* keySeven = nullptr;
    pb::Node* keySix = nullptr;
    pb::Node* tvScreen = nullptr;

    pb::Node* items[4] = {};
    pb::Vec2 itemHome[4];
    int itemPickFrame[4] = {};
    int currentItem = 0;
    activity::Drag pieces[4];  // ready / dragging of each shirt piece

    pb::Node* dummyShirt = nullptr;
    pb::Node* dummyHead = nullptr;
    pb::Node* dummyCap = nullptr;
    pb::Sprite* shirtButtons[6] = {};
    pb::Sprite* chosenShirt = nullptr;
    pb::Sprite* girlShirt = nullptr;
    pb::Node* tick = nullptr;
    pb::Node* comb = nullptr;
    pb::Node* perfume = nullptr;
    pb::Node* brush = nullptr;
    pb::Node* colorButtons[4] = {};
    pb::Sprite* capHeart = nullptr;
    pb::Node* girlCap = nullptr;
    pb::Sprite* girlCapHeart = nullptr;

    pb::Sprite* frontHair = nullptr;
    pb::Sprite* frontHair0 = nullptr;
    pb::Sprite* hairBack = nullptr;
    pb::Sprite* hairBack0 = nullptr;
    pb::Sprite* rightHair = nullptr;
    pb::Sprite* leftHair = nullptr;

    bool remoteReady = false, twoReady = false, sevenReady = false, sixReady = false;
    bool tickReady = false, combReady = false, combHeld = false, perfumeReady = false;
    bool brushReady = false, brushHeld = false;
    bool rubSoundOn = false;
    // The shirt grid answers from its arrival until the tick; the paint pots
    // from the cap board's arrival until the cap is done.
    bool shirtsOpen = false, colorsOpen = false;
    activity::Rub hairRub, capRub;  // move events over the head / the cap

private:
    void pieceDropped(int k);
    void combMoved(const pb::Vec2& p);
    void brushMoved(const pb::Vec2& p);
};
