#pragma once
// Reward popup an activity opens on itself when finished; also owns the
// activity sequence (runSceneNumber).
#include <string>

#include "game/toolkit/Animations.h"
#include "game/toolkit/Music.h"

namespace pb {
class Menu;
class Sprite;
class ParticleSystem;
class Timeline;
class Touch;
class Event;
}  // namespace pb

class LevelUp : public Animations, public Music {
public:
    static LevelUp* createLevelUp(pb::Menu* menu, pb::Layer* layer, int activityNumber);
    static LevelUp* create(pb::Menu* menu, pb::Layer* layer, int activityNumber);
    using Animations::init;
    bool init(pb::Menu* menu, pb::Layer* layer, int activityNumber);

    // Reward animation, hearts, congratulation; buttons answer after 1.48 s.
    void showLevel();
    // Last-activity form: next hidden, second text, capture shown.
    pb::Node* returncapture();
    // Runs the scene of an activity number (0.5 s fade); nothing for others.
    void runSceneNumber(int number);

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);

    int getActivityNumber() const { return activityNumber; }
    bool isReady() const { return ready; }
    pb::Node* getPopupRoot() const { return popupRoot; }
    pb::Node* getHomeNode() const { return homeNode; }
    pb::Node* getReplayNode() const { return replayNode; }
    pb::Node* getNextNode() const { return nextNode; }
    pb::Node* getCaptureNode() const { return captureNode; }
    pb::Sprite* getPopupText() const { return popupText; }

    // The prize picture shown for an activity number (the teddy for bedtime).
    static std::string prizeImage(int activityNumber);

private:
    void restartMusic();

    int activityNumber = 0;
    pb::Node* popupRoot = nullptr;
    pb::Timeline* popupTimeline = nullptr;
    pb::Node* homeNode = nullptr;
    pb::Node* replayNode = nullptr;
    pb::Node* nextNode = nullptr;
    pb::Node* captureNode = nullptr;
    pb::Sprite* popupText = nullptr;
    pb::ParticleSystem* heartBurst0 = nullptr;
    pb::ParticleSystem* heartBurst1 = nullptr;
    bool ready = false;
};
