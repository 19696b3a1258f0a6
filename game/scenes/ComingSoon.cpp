/*
 * Builds a placeholder scene for one activity number and leads back to the map. The layer sets up
 * its picture, buttons and touch listener in init, plays a sound shortly after the transition has
 * ended, and then waits for a tap on the home button. That tap stores the activity number for the
 * map, and a flag makes sure the layer is left only once.
 */
#include "game/scenes/ComingSoon.h"

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "game/app/StoredSettings.h"
#include "game/scenes/GamePlaySceneSelection.h"
#include "game/scenes/SceneUtil.h"

pb::Scene* ComingSoon::createScene(int n) {
    auto* scene = pb::Scene::create();
    auto* layer = ComingSoon::create(n);
    if (!scene || !layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

ComingSoon* ComingSoon::create(int n) { return pb::createObject<ComingSoon>(n); }

bool ComingSoon::init(int n) {
    if (!loadAd::init()) return false;
    activityNumber = n;
    picture = pb::Sprite::create("comingSoon.png");
    if (picture) {
        picture->setAnchorPoint(pb::Vec2(0, 0));
        picture->setPosition(0, 0);
        addChild(picture, 0);
    }
    homeButton = pb::Sprite::create("home.png");
    if (homeButton) {
        homeButton->setPosition(880, 560);
        addChild(homeButton, 1);
        scaleUpDown(homeButton, 0.3f, 1.1f, 1.0f);
    }
    addSoundButton(880, 440, this);
    auto* touch = pb::EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    // The return value decides whether the touch is swallowed: only a tap on the home button is
    // claimed, others pass on.
    touch->onTouchBegan = [this](pb::Touch* t, pb::Event* e) { return onTouchBegan(t, e); };
    pb::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch, this);
    return true;
}

void ComingSoon::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    // The sequence runs on this layer, so the stopAllActions in onTouchBegan cancels the sound if
    // the child leaves within the half second.
    runAction(pb::Sequence::create(pb::DelayTime::create(0.5),
                                   pb::CallFunc::create([this] { playEffect("sounds/comingSoon.mp3"); }), nullptr));
}

bool ComingSoon::onTouchBegan(pb::Touch* touch, pb::Event*) {
    // Without the leaving flag a second tap during the scene change would start another one.
    if (leaving || !isSceneTouchEnable()) return false;
    pb::Vec2 p = convertTouchToNodeSpace(touch);
    if (!shell::hits(homeButton, p.x, p.y)) return false;
    leaving = true;
    stopAllActions();
    // Must come before the selection sound, which would otherwise be cut off as well.
    stopAllEffect();
    playEffect("sounds/selection.mp3");
    // Like an activity's home button: the map's hand moves on past this one.
    pb::KeyValueStore::getInstance()->setIntegerForKey(key::HandPointerPosition, activityNumber);
    shell::removeAllListeners();
    runScene(GamePlaySceneSelection::createScene());
    return true;
}
