#pragma once
// Activity 10, bedtime: pyjamas for the three children, brushing girl1's
// teeth, rinsing, a story, milk with sugar, a blanket and the lamp. The last
// activity: its reward popup's capture button takes the final photo.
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

class GamePlaySceneSleep : public loadAd {
public:
    static pb::Scene* createScene();
    static GamePlaySceneSleep* create(pb::PhysicsWorld* world);
    using loadAd::init;
    bool init(pb::PhysicsWorld* world);
    void setPhyWorld(pb::PhysicsWorld* world);
    void onScreenShot(bool succeeded, const std::string& path);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);
    void onTouchMoved(pb::Touch* touch, pb::Event* event);
    void onTouchEnded(pb::Touch* touch, pb::Event* event);

    static constexpr int kBrushFrame = 700;
    static constexpr int kDirtDone = 20;   // dirt opacity at or below which the teeth are clean
    static constexpr int kPasteGone = 100; // dirt opacity at which the paste is used up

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
    pb::Node* curtainsNode = nullptr;
    pb::Timeline* curtainsTimeline = nullptr;
    // The capture button: the reward popup's once the activity is complete.
    pb::Node* camera = nullptr;

    pb::Node* dressButtons[3] = {};
    pb::Node* girl1Day[3] = {};
    pb::Node* boyDay[3] = {};
    pb::Node* girl2Day[6] = {};
    pb::Node* girl1Pajama = nullptr;
    pb::Node* boyPajama = nullptr;
    pb::Node* girl2Pajama = nullptr;
    pb::Node* dirt = nullptr;
    pb::Node* tube = nullptr;
    pb::Node* brush = nullptr;
    pb::Node* paste = nullptr;
    pb::Node* brushTarget = nullptr;
    pb::Node* cup = nullptr;
    pb::Node* book = nullptr;
    pb::Node* milk = nullptr;
    pb::Node* spoon = nullptr;
    pb::Node* lamp = nullptr;
    pb::Node* blanketButtons[6] = {};
    pb::Sprite* blankets[3] = {};
    pb::Node* tickButton = nullptr;
    pb::ParticleSystem* bubbles = nullptr;
    pb::ParticleSystem* splash = nullptr;
    pb::ParticleSystem* sleepSpark = nullptr;

    bool dressReady[3] = {};
    bool tubeReady = false, cupReady = false, bookReady = false, milkReady = false, spoonReady = false;
    bool tickReady = false, lampReady = false;
    // The brush: ready (may be picked up) and dragging (held); the dirt's
    // opacity shows the strokes counted here.
    activity::Drag brushDrag;
    activity::Rub brushRub;
    // The blanket patterns answer from the grid's arrival until the tick.
    bool blanketsOpen = false;
    bool rubSoundOn = false;

private:
    void pajama(int k);
    void brushMoved(const pb::Vec2& p);
    void brushingDone();
    void complete();
    void capture();
};
