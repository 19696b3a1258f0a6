#pragma once
// Activity 6, spaghetti: wash the spaghetti, boil it, cook the meat sauce,
// then garnish the plate from a two-page grid and press done.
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

class GamePlaySceneMakingSegg : public loadAd {
public:
    static pb::Scene* createScene();
    static GamePlaySceneMakingSegg* create(pb::PhysicsWorld* world);
    using loadAd::init;
    virtual bool init(pb::PhysicsWorld* world);
    void setPhyWorld(pb::PhysicsWorld* world);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);
    void onTouchMoved(pb::Touch* touch, pb::Event* event);
    void onTouchEnded(pb::Touch* touch, pb::Event* event);

    // Home, next, sound button, sparks and the interstitial.
    void LoadButton();
    // Shows the three garnishes of currentCategory on currentPage.
    void gridFun();
    // Hides every garnish and the grid.
    void gridFunOut();
    // The garnish flies from the touch to its spot on the plate.
    void updateTexture(int cheer, const std::string& image, pb::Sprite* source, pb::Sprite* target,
                       const pb::Vec2& touch);

    static constexpr int kNumber = 6;
    static constexpr int kCategories = 4, kPages = 2, kRows = 3;
    static constexpr int kMaxCategories = 20, kMaxPages = 10, kMaxRows = 10;

    // A stage item: tapped, or (one per stage) dragged; the frame's drag piece.
    using Item = activity::Drag;

    // ---- state (public so tests can watch the steps) -------------------
    activity::Frame frame;
    pb::Node* layoutRoot = nullptr;
    pb::Timeline* layoutTimeline = nullptr;
    pb::Node* carNode = nullptr;
    pb::Timeline* carTimeline = nullptr;
    pb::Node* curtainsNode = nullptr;
    pb::Timeline* curtainsTimeline = nullptr;
    pb::Node* girl2Node = nullptr;
    pb::Timeline* girl2Timeline = nullptr;
    pb::Node* boyNode = nullptr;
    pb::Timeline* boyTimeline = nullptr;

    pb::Node* washNode = nullptr;
    pb::Timeline* washTimeline = nullptr;
    pb::Node* boilNode = nullptr;
    pb::Timeline* boilTimeline = nullptr;
    pb::Node* meatNode = nullptr;
    pb::Timeline* meatTimeline = nullptr;
    pb::Node* decoNode = nullptr;
    pb::Timeline* decoTimeline = nullptr;

    Item washItems[4];
    pb::Node* washBowl = nullptr;
    Item boilItems[4];
    pb::Node* boilPot = nullptr;
    Item meatItems[5];
    pb::Node* meatPan = nullptr;

    pb::Node* gridNode = nullptr;
    pb::Node* pageButtons[2] = {};  // forward, back
    pb::Node* categoryButtons[4] = {};
    bool categoryReady[4] = {};
    pb::Sprite* decoTargets[4] = {};
    pb::Node* doneButton = nullptr;
    bool doneReady = false;
    std::string categoryPaths[4];
    int categoryCount = 0, pageCount = 0, rowCount = 0;
    pb::Sprite* gridSprites[kMaxCategories][kMaxPages][kMaxRows] = {};
    int currentCategory = 0;
    int currentPage = 0;
    bool gridOpen = false;

    pb::Sprite* homeButton = nullptr;
    pb::Sprite* nextButton = nullptr;
    pb::ParticleSystem* arriveSpark = nullptr;
    pb::ParticleSystem* touchSpark = nullptr;

    static const pb::Vec2 kWashHome;  // where the dry spaghetti waits
    static const pb::Vec2 kBoilHome;  // where the washed spaghetti waits
    static const pb::Vec2 kRowPoints[3];

private:
    void goNext();
    void sparkle();
    std::vector<activity::Step> sparkleBeat();
    bool itemTapped(Item& item, const pb::Vec2& p);
    bool stageTouched(Item* items, int dragged, pb::Timeline* tl, int dragFrame,
                      void (GamePlaySceneMakingSegg::*tap)(int), const pb::Vec2& p);
    void washTap(int i);
    void boilTap(int i);
    void meatTap(int i);
    bool dragMoved(Item& item, pb::Node* target, const pb::Vec2& p);
    void dragReleased(Item& item, const pb::Vec2& home, pb::Timeline* const& tl, const char* animation);
    void washDropped();
    void boilDropped();
    void hideGridSprites();
};
