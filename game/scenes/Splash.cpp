/*
 * Shows the logo and times the change to the main menu. init builds the logo and the stopped
 * burst, starts the promotion requests and puts a timer on splashRoot; the end of the transition
 * then starts the logo timeline, with burst and jingle one second later. When the timer fires,
 * loadNextScene waits once more and switches scenes. nextSceneRequested lets that change be
 * scheduled only once.
 */
#include "game/scenes/Splash.h"

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/layout/Timeline.h"
#include "engine/platform/network/HttpClient.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "game/ads/Promotion.h"
#include "game/app/StoredSettings.h"
#include "game/scenes/MainMenu.h"

pb::Scene* Splash::createScene() {
    auto* scene = pb::Scene::create();
    auto* layer = Splash::create();
    if (!scene || !layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

Splash* Splash::create() { return pb::createObject<Splash>(); }

bool Splash::init() {
    if (!loadAd::init()) return false;
    pb::TextureCache::getInstance()->retireAllTextures();
    StoredSettings::writeSplashStartValues();

    podiumBurst = pb::ParticleSystem::create("particles/onPodium.plist");
    podiumBurst->setPosition(480, 270);
    addChild(podiumBurst, 6);
    podiumBurst->stopSystem();

    splashRoot = pb::LayoutLoader::createNode("splashLandKelpo.csb");
    splashTimeline = pb::LayoutLoader::createTimeline("splashLandKelpo.csb");
    if (!splashRoot) {
        // A broken logo file must not stop the launch: an empty node keeps the timer.
        pb::log("splash: logo layout missing, continuing without it");
        splashRoot = pb::Node::create();
        splashRoot->setContentSize(pb::Size(960, 640));
    }
    // Holds the logo on its first frame through the fade-in, until play starts "timeLineSN".
    if (splashTimeline) splashTimeline->gotoFrameAndPause(0);
    splashRoot->setAnchorPoint(pb::Vec2(0.5f, 0.5f));
    splashRoot->setPosition(480, 320);
    addChild(splashRoot, 0);
    if (splashTimeline) splashRoot->runAction(splashTimeline);

    // Called after the start values are written, so what the requests bring in lands on the reset
    // state.
    Promotion::instance()->callForLinks();

    // The 5.0 seconds here and kMenuDelay's 1.0 second add up, so the menu is requested about 6
    // seconds after the timer starts.
    splashRoot->runAction(pb::Sequence::create(pb::DelayTime::create(kTimer), pb::CallFunc::create([this] {
        if (nextSceneRequested) return;
        // Promotion requests still in flight are dropped with the client.
        pb::HttpClient::destroyInstance();
        loadNextScene();
    }), nullptr));
    return true;
}

void Splash::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    runAction(pb::Sequence::create(
        pb::CallFunc::create([this] { if (splashTimeline) splashTimeline->play("timeLineSN", false); }),
        pb::DelayTime::create(1.0),
        pb::CallFunc::create([this] {
            podiumBurst->resetSystem();
            playEffect("allPubSounds/kelpo.mp3", false);
        }),
        pb::DelayTime::create(1.66), nullptr));
}

void Splash::loadNextScene() {
    if (nextSceneRequested) return;
    // Despite its wording, this is logged on the normal way out and not on a failure.
    pb::log("load next scene crash");
    nextSceneRequested = true;
    runAction(pb::Sequence::create(pb::DelayTime::create(kMenuDelay), pb::CallFunc::create([this] {
        // Must come before createScene, because MainMenu::init registers the menu's own listeners,
        // which this call would otherwise remove.
        pb::Director::getInstance()->getEventDispatcher()->removeAllEventListeners();
        runScene(MainMenu::createScene());
    }), nullptr));
}
