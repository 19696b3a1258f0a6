#pragma once
// Activity 3, shopping: ten groceries dragged into the trolley, scanned one by
// one at the checkout, then four coins and notes dragged to the cash drawer.
#include <string>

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

class GamePlaySceneShopping : public loadAd {
public:
    static pb::Scene* createScene();
    static GamePlaySceneShopping* create(pb::PhysicsWorld* world);
    using loadAd::init;
    bool init(pb::PhysicsWorld* world);
    void setPhyWorld(pb::PhysicsWorld* world);
    void onScreenShot(bool succeeded, const std::string& path);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);
    void onTouchMoved(pb::Touch* touch, pb::Event* event);
    void onTouchEnded(pb::Touch* touch, pb::Event* event);

    // The girl's endless idle: breathing, then a clap.
    void girlAnimations1();

    static constexpr int kItems = 10;
    static constexpr int kCoins = 4;

    // ---- state (public so tests can watch the steps) -------------------
    activity::Frame frame;
    pb::Node* layoutRoot = nullptr;
    pb::Timeline* layoutTimeline = nullptr;
    pb::Node* girlNode = nullptr;
    pb::Timeline* girlTimeline = nullptr;
    pb::ParticleSystem* shelfStar = nullptr;
    pb::ParticleSystem* basketStar = nullptr;
    pb::Node* items[kItems] = {};
    pb::Node* itemSpots[kItems] = {};
    pb::Node* trolley = nullptr;
    pb::Node* scanner = nullptr;
    pb::Sprite* counterItem = nullptr;
    pb::Sprite* counterDigit = nullptr;
    pb::Node* coins[kCoins] = {};
    pb::Node* cashSpot = nullptr;

    pb::Vec2 itemHome[kItems];
    pb::Vec2 coinHome[kCoins];
    pb::Vec2 coinHandSpots[kCoins];
    int coinFrames[kCoins] = {};

    activity::Drag itemDrags[kItems];  // the groceries: ready / dragging
    bool scanReady[kItems] = {};
    bool counterReady[kItems] = {};
    activity::Drag coinDrags[kCoins];  // the coins and the note
    int currentItem = 0;
    int currentScan = 0;
    int currentCoin = 0;

private:
    void itemDropped(int k);
    void itemEnd(int k);
    void counterEnd(int i);
    void coinDropped(int j);
    void coinEnd(int j);
};
