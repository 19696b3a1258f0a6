#pragma once
// Activity 8, the garden party: decorate from four grids and confirm, switch
// the music on with four buttons, lay the table with eight dragged items, then
// let the three children eat from it in a fixed order.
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

class GamePlaySceneParty : public loadAd {
public:
    static pb::Scene* createScene();
    static GamePlaySceneParty* create(pb::PhysicsWorld* world);
    using loadAd::init;
    bool init(pb::PhysicsWorld* world);
    void setPhyWorld(pb::PhysicsWorld* world);
    void onScreenShot(bool succeeded, const std::string& path);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);
    void onTouchMoved(pb::Touch* touch, pb::Event* event);
    void onTouchEnded(pb::Touch* touch, pb::Event* event);

    static constexpr int kItems = 8;
    static constexpr int kEats = 8;

    // ---- state (public so tests can watch the steps) -------------------
    activity::Frame frame;
    pb::Node* layoutRoot = nullptr;
    pb::Timeline* layoutTimeline = nullptr;
    pb::Node* girl1Node = nullptr;
    pb::Node* girl2Node = nullptr;
    pb::Node* boyNode = nullptr;
    pb::Timeline* girl1Timeline = nullptr;
    pb::Timeline* girl2Timeline = nullptr;
    pb::Timeline* boyTimeline = nullptr;
    pb::Node* partyNode = nullptr;
    pb::Timeline* partyTimeline = nullptr;
    pb::Node* birdNode = nullptr;
    pb::Timeline* birdTimeline = nullptr;
    pb::Node* basket = nullptr;

    pb::Node* categoryButtons[4] = {};
    pb::Node* choices[4][6] = {};
    // Decoration targets of each category (category 1 has three, the others one).
    pb::Sprite* decoTargets[4][3] = {};
    pb::Node* decoParents[4][3] = {};  // shown before the targets (categories 1 and 3)
    pb::Node* tick = nullptr;
    bool tickReady = false;
    // Decorating answers from the buttons' arrival until the table comes
    // (its grids would replace the table's hints on the one timeline).
    bool decorating = false;
    bool musicStarted = false;  // music button 1 has been pressed

    pb::Node* musicButtons[4] = {};
    pb::Vec2 musicHandPoint[4];
    bool musicReady[4] = {};
    int currentMusicButton = 0;

    pb::Node* items[kItems] = {};
    pb::Vec2 itemHome[kItems];
    int itemPickFrame[kItems] = {};
    activity::Drag tableItems[kItems];  // ready / dragging of each table item
    int currentItem = 0;
    pb::Node* table = nullptr;
    pb::Node* fork = nullptr;
    pb::Node* spoon = nullptr;

    bool eatReady[kEats] = {};

private:
    void decorate(int category, int choice);
    void musicPressed(int m);
    void itemDropped(int k);
    void eat(int e);
    pb::Node* eatNode(int e) const;
};
