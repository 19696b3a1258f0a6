/*
 * Shows the map of ten activities and starts the one that is tapped. init loads the layout, looks
 * up its named parts and places the hand and the indicator by the stored position, but leaves the
 * nodes out of the tree; the first onEnter adds them, and the looping animations start once the
 * transition is over. A touch is tested against the home button first and then against the
 * numbered buttons, and a hit replaces the scene. Leaving an activity writes the stored position;
 * this layer only reads it.
 */
#include "game/scenes/GamePlaySceneSelection.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/events/Device.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/layout/Timeline.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "game/ads/exitMenu.h"
#include "game/app/StoredSettings.h"
#include "game/scenes/ActivityRegistry.h"
#include "game/scenes/MainMenu.h"
#include "game/scenes/SceneUtil.h"

namespace {
// Index 0 belongs to button 1. As leaving activity n stores n, the stored number is already the
// index of the next button: after activity 4 the hand stands at entry 4, {74, 460}, the spot for
// button 5.
const pb::Vec2 kPointerSpots[10] = {{916, 194}, {548, 162}, {391, 272}, {85, 243},  {74, 460},
                                    {326, 571}, {656, 549}, {662, 439}, {894, 542}, {900, 369}};
// Indexed like kPointerSpots; a button that moves needs its entry changed in both tables.
const pb::Vec2 kIndicatorSpots[10] = {{892, 99},  {523, 67},  {366, 176}, {60, 148},  {50, 365},
                                      {302, 476}, {557, 507}, {563, 398}, {859, 452}, {887, 276}};
}  // namespace

pb::Scene* GamePlaySceneSelection::createScene() {
    auto* scene = pb::Scene::create();
    auto* layer = GamePlaySceneSelection::create();
    if (!scene || !layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

GamePlaySceneSelection* GamePlaySceneSelection::create() { return pb::createObject<GamePlaySceneSelection>(); }

GamePlaySceneSelection::~GamePlaySceneSelection() = default;

// Keeps every lookup inside the ten entries: 9 stays 9, while 10 and -1 both become 0.
int GamePlaySceneSelection::spotIndex(int stored) { return (stored >= 0 && stored <= 9) ? stored : 0; }
pb::Vec2 GamePlaySceneSelection::pointerSpot(int index) { return kPointerSpots[spotIndex(index)]; }
pb::Vec2 GamePlaySceneSelection::indicatorSpot(int index) { return kIndicatorSpots[spotIndex(index)]; }

bool GamePlaySceneSelection::init() {
    if (!loadAd::init()) return false;
    // Done before this layer loads a picture of its own, so the textures it needs are requested
    // after the old ones were retired.
    pb::TextureCache::getInstance()->retireAllTextures();

    pb::Device::setAccelerometerEnabled(true);
    auto* dispatcher = pb::Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithSceneGraphPriority(
        pb::EventListenerAcceleration::create([this](pb::Acceleration* a, pb::Event* e) { onAcceleration(a, e); }),
        this);
    auto* touch = pb::EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [this](pb::Touch* t, pb::Event* e) { return onTouchBegan(t, e); };
    dispatcher->addEventListenerWithSceneGraphPriority(touch, this);

    if (auto* band = pb::Sprite::create("black.png")) {
        band->setAnchorPoint(pb::Vec2(0, 0));
        band->setScale(9.8f, 10.0f);
        band->setPosition(0, 960);
        addChild(band, 20);
    }

    clickSpark.reset(pb::ParticleSystem::create("particles/click_1.plist"));

    layoutRoot.reset(pb::LayoutLoader::createNode("selection.csb"));
    layoutTimeline = pb::LayoutLoader::createTimeline("selection.csb");
    // An empty node of the design size takes the place of the missing layout, so the code below
    // and onEnter can go on using layoutRoot without a null test. The map then has no activity
    // buttons, but the home button, which is made separately, still works.
    if (!layoutRoot) {
        pb::log("selection: selection.csb missing");
        layoutRoot.reset(pb::Node::create());
        layoutRoot->setContentSize(pb::Size(960, 640));
    }
    // The timeline is run as an action on the root here; onEnterTransitionDidFinish later only
    // picks the animation to play on it.
    if (layoutTimeline) layoutRoot->runAction(layoutTimeline);
    buttonsNode = shell::child(layoutRoot.get(), "btns", "selection");
    // The buttons have a layout file and a timeline of their own, which is why two animations are
    // started after the transition.
    buttonsTimeline = shell::attachTimeline(buttonsNode, "selectionBtns.csb");
    // The layout names the buttons "1" to "10"; button k is kept at index k - 1.
    for (int k = 1; k <= 10; ++k)
        activityButtons[k - 1] = shell::child(buttonsNode, std::to_string(k), "selection");
    homeButton.reset(pb::Sprite::create("home.png"));

    for (int v = 0; v < 10; ++v) {
        pointerSpots[v] = kPointerSpots[v];
        indicatorSpots[v] = kIndicatorSpots[v];
    }

    // With nothing stored yet the default 0 puts the hand at button 1.
    int v = spotIndex(pb::KeyValueStore::getInstance()->getIntegerForKey(key::HandPointerPosition, 0));
    handPointer = shell::child(layoutRoot.get(), "HandPointer", "selection");
    if (handPointer) {
        handPointer->setPosition(pointerSpots[v]);
        shakeNode(handPointer, 1, -10, 0.5f);
    }
    indicator = shell::child(layoutRoot.get(), "IndiPart", "selection");
    if (indicator) indicator->setPosition(indicatorSpots[v]);
    return true;
}

void GamePlaySceneSelection::onEnter() {
    // onEnter may run again for the same layer, and a node that already has a parent must not be
    // added a second time.
    if (!treeAdded) {
        treeAdded = true;
        if (homeButton) {
            homeButton->setPosition(245, 45);
            addChild(homeButton.get(), 1);
        }
        addSoundButton(345, 45, this);
        if (clickSpark) {
            clickSpark->setPosition(480, 320);
            addChild(clickSpark.get(), 6);
            // Keeps the spark quiet until the first touch restarts it with resetSystem.
            clickSpark->stopSystem();
        }
        addChild(layoutRoot.get(), 0);
        if (auto* exitLayer = exitMenu::createExitMenu(nullptr, this)) {
            exitMenuLayer = exitLayer;
            exitLayer->setGlobalZOrder(10);
            addChild(exitLayer, 30);
        }
    }
    // Called after the nodes are added, so the base class enters with the complete tree.
    loadAd::onEnter();
}

void GamePlaySceneSelection::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    shell::play(buttonsTimeline, "btnsAni", true);
    // The halo behind the next stop breathes so the eye finds it at once.
    shell::play(layoutTimeline, "glowAni", true);
}

// A null scene, as the createScene functions return when creation fails, is not run.
void GamePlaySceneSelection::leave(pb::Scene* next) {
    if (next) runScene(next);
}

bool GamePlaySceneSelection::onTouchBegan(pb::Touch* touch, pb::Event*) {
    if (!isSceneTouchEnable()) return false;
    pb::Vec2 p = convertTouchToNodeSpace(touch);
    pb::Vec2 g = touch->getLocation();
    // The spark answers each accepted touch, including one that hits no button.
    if (clickSpark) {
        clickSpark->setPosition(p);
        clickSpark->resetSystem();
    }

    // The home button is a direct child of this layer, so it is tested in layer coordinates.
    if (shell::hits(homeButton.get(), p.x, p.y)) {
        shell::removeAllListeners();
        stopAllActions();
        stopAllEffect();
        playEffect("sounds/selection.mp3");
        leave(MainMenu::createScene());
        return true;
    }
    if (buttonsNode) {
        // The numbered buttons are children of buttonsNode, so the touch's world position is
        // converted into that node's space; with layer coordinates the test would miss as soon as
        // the node is moved or scaled.
        pb::Vec2 b = buttonsNode->convertToNodeSpace(g);
        for (int k = 1; k <= 10; ++k) {
            // The first hit ends the search, so where two buttons overlap the lower number wins.
            if (!shell::hits(activityButtons[k - 1], b.x, b.y)) continue;
            playEffect("sounds/selection.mp3");
            shell::removeAllListeners();
            // The hand's position is not stored on the way in: an activity that is opened but not
            // left by its own home button does not move the hand on.
            leave(activity::createActivityScene(k));
            return true;
        }
    }
    return false;
}

void GamePlaySceneSelection::onAcceleration(pb::Acceleration*, pb::Event*) {}
