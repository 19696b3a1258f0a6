/*
 * Builds the reward popup, plays its opening and turns a tap on one of its buttons into the next
 * scene. init loads the layout and hides the activity's own menu, but touches are ignored until
 * showLevel has run its timed sequence to the end and set the ready flag. returncapture may switch
 * the popup to the form without a next button. From then on a tap leads to the map, to the same
 * activity or to the following one.
 */
#include "game/scenes/LevelUp.h"

#include <string>

#include "engine/platform/trace/Trace.h"
#include "engine/base/Log.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/layout/Timeline.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "game/app/StoredSettings.h"
#include "game/scenes/ActivityRegistry.h"
#include "game/scenes/GamePlaySceneSelection.h"
#include "game/scenes/SceneUtil.h"

LevelUp* LevelUp::createLevelUp(pb::Menu* menu, pb::Layer* layer, int n) { return create(menu, layer, n); }

LevelUp* LevelUp::create(pb::Menu* menu, pb::Layer* layer, int n) {
    LevelUp* popup = pb::createObject<LevelUp>(menu, layer, n);
    // Traced only when creation succeeded, so each such event stands for a real popup.
    if (popup) pb::Trace::event("popup").str("class", "LevelUp").emit();
    return popup;
}

bool LevelUp::init(pb::Menu* menu, pb::Layer*, int n) {
    if (!Animations::init()) return false;
    activityNumber = n;

    auto* touch = pb::EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [this](pb::Touch* t, pb::Event* e) { return onTouchBegan(t, e); };
    pb::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch, this);
    // Only the last step of showLevel sets this, so a popup that is created but never shown does
    // not answer taps.
    ready = false;

    popupRoot = pb::LayoutLoader::createNode("levelUpMenu.csb");
    if (!popupRoot) {
        pb::log("level up: levelUpMenu.csb missing");
        popupRoot = pb::Node::create();
        popupRoot->setContentSize(pb::Size(960, 640));
    }
    // Takes the activity's buttons out of play while the popup is up. Nothing here switches them
    // back on, as the popup is left by changing the scene. A null menu is allowed.
    if (menu) {
        menu->setEnabled(false);
        menu->setVisible(false);
    }
    // Position and anchor together centre the popup on the 960 x 640 design area.
    popupRoot->setPosition(480, 320);
    popupRoot->setAnchorPoint(pb::Vec2(0.5f, 0.5f));
    popupRoot->setScale(1.0f);
    addChild(popupRoot, 15);
    popupRoot->setGlobalZOrder(10);
    popupTimeline = shell::attachTimeline(popupRoot, "levelUpMenu.csb");

    homeNode = shell::child(popupRoot, "home", "level up");
    nextNode = shell::child(popupRoot, "next_btn", "level up");
    replayNode = shell::child(popupRoot, "replay", "level up");
    captureNode = shell::child(popupRoot, "capture", "level up");
    pb::Node* panel = shell::child(popupRoot, "popup", "level up");
    // dynamic_cast gives null both for a missing child and for one of another type, so either case
    // just leaves this part out.
    popupText = dynamic_cast<pb::Sprite*>(shell::child(panel, "Text", "level up"));
    // Each activity gives its own prize.
    if (auto* toy = dynamic_cast<pb::Sprite*>(shell::child(panel, "toy", "level up"))) toy->setTexture(prizeImage(n));
    heartBurst0 = dynamic_cast<pb::ParticleSystem*>(shell::child(popupRoot, "heart0", "level up"));
    heartBurst1 = dynamic_cast<pb::ParticleSystem*>(shell::child(popupRoot, "heart1", "level up"));
    // Keeps both bursts quiet until showLevel restarts them at their moments.
    if (heartBurst0) heartBurst0->stopSystem();
    if (heartBurst1) heartBurst1->stopSystem();
    return true;
}

// The delays add up: the first hearts come at 0.33 s, the sound and the second hearts at 0.48 s,
// and the buttons start to answer at 1.48 s. The ready flag is set in the same step that starts
// the looping text animation.
void LevelUp::showLevel() {
    runAction(pb::Sequence::create(
        pb::CallFunc::create([this] { shell::play(popupTimeline, "ToyRewardGiven", false); }),
        pb::DelayTime::create(0.33), pb::CallFunc::create([this] {
            if (heartBurst0) heartBurst0->resetSystem();
        }),
        pb::DelayTime::create(0.15), pb::CallFunc::create([this] {
            playEffect("sounds/congradulation.mp3");
            if (heartBurst1) heartBurst1->resetSystem();
        }),
        pb::DelayTime::create(1.0), pb::CallFunc::create([this] {
            shell::play(popupTimeline, "TextAni", true);
            ready = true;
        }),
        nullptr));
}

std::string LevelUp::prizeImage(int n) {
    // Activity 3 gives "LevelUpReward/prize3.png"; 10 and numbers out of range share the toy
    // picture.
    if (n >= 1 && n <= 9) return "LevelUpReward/prize" + std::to_string(n) + ".png";
    return "LevelUpReward/toy.png";
}

pb::Node* LevelUp::returncapture() {
    // Hiding is enough to switch the button off, because onTouchBegan also asks whether it is
    // visible.
    if (nextNode) nextNode->setVisible(false);
    if (popupText) popupText->setTexture("LevelUpReward/text2.png");
    if (captureNode) captureNode->setVisible(true);
    // Null when the layout has no such node, so the caller must test it.
    return captureNode;
}

void LevelUp::restartMusic() {
    // Stopping first makes the track begin again from its start.
    stopbackGroundMusic();
    playbackGroundMusic("sounds/bg.mp3");
}

void LevelUp::runSceneNumber(int number) {
    // Next adds 1 without a check of its own, so this is where 11, the number after the last
    // activity, is dropped.
    if (!activity::isActivityNumber(number)) return;
    if (pb::Scene* scene = activity::createActivityScene(number)) runScene(scene);
}

bool LevelUp::onTouchBegan(pb::Touch* touch, pb::Event*) {
    if (!ready) return false;
    // Plays for any tap once the popup is ready, even one that hits no button.
    playEffect("sounds/selection.mp3");
    pb::Vec2 p = convertTouchToNodeSpace(touch);
    // The buttons are children of popupRoot, which is moved and centred by its anchor, so the
    // point goes from layer space through world space into the popup's own space before the hit
    // tests.
    if (popupRoot) p = popupRoot->convertToNodeSpace(convertToWorldSpace(p));
    auto* store = pb::KeyValueStore::getInstance();

    if (shell::hits(homeNode, p.x, p.y)) {
        shell::removeAllListeners();
        store->setIntegerForKey(key::HandPointerPosition, activityNumber);
        // Reads back the number stored just above, so going home restarts the music only after
        // activity 10.
        if (store->getIntegerForKey(key::HandPointerPosition, 0) == 10) restartMusic();
        runScene(GamePlaySceneSelection::createScene());
    } else if (shell::hits(replayNode, p.x, p.y)) {
        // Looks at the stored number, not at this popup's; activityNumber is only the default for
        // a key that has no value yet.
        if (store->getIntegerForKey(key::HandPointerPosition, activityNumber) == 10) restartMusic();
        shell::removeAllListeners();
        runSceneNumber(activityNumber);
    } else if (shell::hits(nextNode, p.x, p.y) && nextNode->isVisible()) {
        // Next restarts the music each time and, unlike home, leaves the stored hand position as
        // it was.
        restartMusic();
        shell::removeAllListeners();
        runSceneNumber(activityNumber + 1);
    }
    // Refused always: taps outside the buttons reach the activity below.
    return false;
}
