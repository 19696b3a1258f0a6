#pragma once
// Activity 2, dress-up: three children on a stage; pick a child, a category
// and an item from a two-page grid, and the item flies onto the child. No end:
// the child leaves by home or next.
#include <string>

#include "engine/base/Math.h"
#include "engine/base/RefPtr.h"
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

class GamePlaySceneDressUp1 : public loadAd {
public:
    ~GamePlaySceneDressUp1() override;
    static pb::Scene* createScene();
    static GamePlaySceneDressUp1* create(pb::PhysicsWorld* world);
    using loadAd::init;
    bool init(pb::PhysicsWorld* world);
    void setPhyWorld(pb::PhysicsWorld* world);
    void onScreenShot(bool succeeded, const std::string& path);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);
    void onTouchMoved(pb::Touch* touch, pb::Event* event);
    void onTouchEnded(pb::Touch* touch, pb::Event* event);

    // Open and close the grid of character 0, 1, 2.
    void gridFun();
    void gridFun1();
    void gridFun2();
    void gridFunOut();
    void GridFunOut1();
    void GridFunOut2();

    static constexpr int kCharacters = 3;
    static constexpr int kCategories = 3;
    static constexpr int kItems = 6;  // per category, two pages of three

    // ---- state (public so tests can watch it) ---------------------------
    activity::Frame frame;
    pb::Node* layoutRoot = nullptr;
    pb::Timeline* layoutTimeline = nullptr;
    pb::Node* curtainsNode = nullptr;
    pb::Timeline* curtainsTimeline = nullptr;
    pb::Node* characters[kCharacters] = {};
    pb::Timeline* characterTimelines[kCharacters] = {};
    pb::Node* characterButtons[kCharacters] = {};
    pb::Node* buttonSets[kCharacters] = {};
    pb::Timeline* buttonSetTimelines[kCharacters] = {};
    pb::Node* categoryButtons[kCharacters][kCategories] = {};
    pb::Node* itemsGrid = nullptr;
    pb::Node* up = nullptr;
    pb::Node* down = nullptr;
    // [character][category][item n - 1]; made by init, added on entry, held
    // for the layer's life.
    pb::RefPtr<pb::Sprite> gridItems[kCharacters][kCategories][kItems];
    pb::Vec2 gridSlots[3];
    pb::Sprite* flying[kCharacters][kCategories] = {};
    // Worn parts: shirt, cap, and the third category's part (both shoes for the
    // first girl: [0] right, [1] left).
    pb::Sprite* wornShirt[kCharacters] = {};
    pb::Sprite* wornCap[kCharacters] = {};
    pb::Sprite* wornThird[kCharacters][2] = {};
    pb::ParticleSystem* shineStars = nullptr;
    pb::RefPtr<pb::Sprite> camera;  // made by init, added over the layout on entry
    pb::Sprite* blackBand = nullptr;

    bool characterButtonsOn[kCharacters] = {};
    bool categoryReady[kCharacters][kCategories] = {};
    int chosenCharacter = 0;
    int category = 0;
    int page = 0;
    bool itemFlying = false;

private:
    void openGrid(int c);
    void closeGrid(int c);
    void pulseCharacterButton(pb::Node* button);
    void stopCharacterPulses();
    void chooseCharacter(int i);
    void putOn(int c, int k, int n);
    void arrive(int c, int k, int n);
    void captureStage();
    void showButtonSets(bool shown);
};
