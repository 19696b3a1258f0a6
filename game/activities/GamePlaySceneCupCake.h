#pragma once
// Activity 5, making cupcakes: cream, sugar and four fruits into the blender,
// the batter into four moulds, the moulds into the oven, and the big cupcake
// decorated from four categories until the tick.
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

class GamePlaySceneCupCake : public loadAd {
public:
    static constexpr int kNumber = 5;
    // Storage of the grid; this activity uses 4 categories of 1 column of 6.
    static constexpr int kMaxCategories = 20, kMaxColumns = 10, kMaxRows = 10;

    // The tap steps, in the order they become ready.
    enum Tap {
        Cream, Sugar, Fruit0, Fruit1, Fruit2, Fruit3, MachineOn, MachinePour,
        Mould0, Mould1, Mould2, Mould3, OvenOpen, Shape0, Shape1, Shape2, Shape3, kTapCount
    };

    static pb::Scene* createScene();
    static GamePlaySceneCupCake* create(pb::PhysicsWorld* world);
    using loadAd::init;
    bool init(pb::PhysicsWorld* world);
    void setPhyWorld(pb::PhysicsWorld* world);
    void onScreenShot(bool succeeded, const std::string& path);

    // Shows the six items of currentCategory (and only them).
    void gridFun();
    // Hides every item and the grid.
    void gridFunOut();
    void updateTexture(int cheer, const std::string& image, pb::Sprite* source, pb::Sprite* target, int extra);
    void girlAnimations1();

    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);
    void onTouchMoved(pb::Touch* touch, pb::Event* event);
    void onTouchEnded(pb::Touch* touch, pb::Event* event);

    // ---- state (public so tests can watch the steps) -------------------
    activity::Frame frame;
    pb::Node* layoutRoot = nullptr;
    pb::Timeline* layoutTimeline = nullptr;
    pb::Node* shapesNode = nullptr;
    pb::Timeline* shapesTimeline = nullptr;
    pb::Node* girl1Node = nullptr;
    pb::Timeline* girl1Timeline = nullptr;
    pb::Node* boyNode = nullptr;
    pb::Timeline* boyTimeline = nullptr;
    pb::Node* carNode = nullptr;
    pb::Timeline* carTimeline = nullptr;

    pb::Node* categoryButtons[4] = {};
    pb::Node* gridNode = nullptr;
    std::string categoryPaths[kMaxCategories];
    pb::Sprite* gridSprites[kMaxCategories][kMaxColumns][kMaxRows] = {};
    pb::Vec2 gridPositions[6];
    int categoryCount = 0, columnCount = 0, rowCount = 0, firstButton = 0, buttonCount = 0;
    int currentCategory = 0;
    pb::Sprite* decoTargets[4] = {};
    pb::Node* handP0 = nullptr;     // layout child
    pb::Node* handPOpen = nullptr;  // children of shapesNode
    pb::Node* handS[4] = {};

    // One tap step: the target looked up at each touch, the hint it hides,
    // its animation and sound, and the sequence whose end readies the next.
    struct TapStep {
        std::string target;
        pb::Node* hint = nullptr;
        pb::Timeline** timeline = nullptr;
        std::string animation;
        std::string sound;
        bool loop = false;
        std::string thenLooped;  // a second sound started looped (the mixer)
        std::vector<activity::Step> sequence;
    };
    TapStep taps[kTapCount];
    bool stepReady[kTapCount] = {};
    bool decorating = false;  // categories, grid and tick answer: from the buttons' arrival to the tick

private:
    void buildSteps();
    std::vector<activity::Step> bakingSequence();
    activity::Step shake(pb::Node* const& hint, float dx, float dy);
};
