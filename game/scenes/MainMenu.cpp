/*
 * Builds the title screen, keeps its characters moving and turns touches into actions. init loads
 * the layout tree, looks up its named nodes and makes their timelines; onEnter attaches the tree
 * and sets the timelines running; once the transition ends, a delayed sequence picks the named
 * animations to play. Touches pass the stored touch gate and are then tested against the node
 * boxes, and a hit on the play node leads to the selection scene. titleTouchReady links the two
 * halves: the entry sequence sets it, and the title ignores taps until then.
 */
#include "game/scenes/MainMenu.h"

#include "engine/base/Log.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/Device.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/layout/Timeline.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/openurl/OpenURL.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "game/ads/NDKHelper.h"
#include "game/ads/mainAd.h"
#include "game/ads/StoreLinks.h"
#include "game/app/StoredSettings.h"
#include "game/scenes/GamePlaySceneSelection.h"
#include "game/scenes/SceneUtil.h"

// The scene gets a physics world because init attaches an edge body to a border node in this
// layer.
pb::Scene* MainMenu::createScene() {
    auto* scene = pb::Scene::createWithPhysics();
    auto* layer = MainMenu::create();
    // A null result is harmless to runScene, which ignores it and leaves the current scene up.
    if (!scene || !layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

MainMenu* MainMenu::create() { return pb::createObject<MainMenu>(); }

// Defined here, where the engine types that the header only forward-declares are complete, as
// releasing the RefPtr members can need.
MainMenu::~MainMenu() = default;

bool MainMenu::init() {
    if (!loadAd::init()) return false;
    // Placed before the particles and layout are loaded, so the textures they bring in are not
    // among those retired.
    pb::TextureCache::getInstance()->retireAllTextures();
    auto* store = pb::KeyValueStore::getInstance();
    store->setBoolForKey(key::bannerAllowed, true);
    titleTouchReady = false;

    // Edge box spanning the screen and reaching 200 points above its top.
    pb::Size visible = pb::Director::getInstance()->getVisibleSize();
    pb::Size box(visible.width, visible.height + 200);
    auto* border = pb::Node::create();
    auto* body = pb::PhysicsBody::createEdgeBox(box, pb::PHYSICSBODY_MATERIAL_DEFAULT, 3.0f);
    // The edge box is centred on its node, so half its size puts the lower left corner at the
    // layer's origin. A visible size of 960 x 640 gives a box of 960 x 840 with its node at (480,
    // 420).
    border->setPosition(box.width / 2, box.height / 2);
    if (body) body->attachTo(border);
    addChild(border);

    pb::Device::setAccelerometerEnabled(true);
    auto* dispatcher = pb::Director::getInstance()->getEventDispatcher();
    auto* acc = pb::EventListenerAcceleration::create(
        [this](pb::Acceleration* a, pb::Event* e) { onAcceleration(a, e); });
    dispatcher->addEventListenerWithSceneGraphPriority(acc, this);

    auto* touch = pb::EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [this](pb::Touch* t, pb::Event* e) { return onTouchBegan(t, e); };
    touch->onTouchMoved = [this](pb::Touch* t, pb::Event* e) { onTouchMoved(t, e); };
    touch->onTouchEnded = [this](pb::Touch* t, pb::Event* e) { onTouchEnded(t, e); };
    touch->onTouchCancelled = [this](pb::Touch* t, pb::Event* e) { onTouchCancelled(t, e); };
    dispatcher->addEventListenerWithSceneGraphPriority(touch, this);

    touchSpark = pb::ParticleSystem::create("particles/playHeart.plist");

    layoutRoot.reset(pb::LayoutLoader::createNode("main.csb"));
    layoutTimeline.reset(pb::LayoutLoader::createTimeline("main.csb"));
    // With an empty node in place of the layout, the lookups below find nothing, log it and leave
    // null pointers. The later code checks these before use, so the screen still opens without its
    // buttons.
    if (!layoutRoot) {
        pb::log("main menu: main.csb missing");
        layoutRoot.reset(pb::Node::create());
        layoutRoot->setContentSize(pb::Size(960, 640));
    }
    // These are borrowed pointers into the tree that layoutRoot holds, so they must not be used
    // once it is released.
    playNode = shell::child(layoutRoot.get(), "playBtn", "main menu");
    moreGamesNode = shell::child(layoutRoot.get(), "moreGames", "main menu");
    titleNode = shell::child(layoutRoot.get(), "title", "main menu");
    boyNode = shell::child(layoutRoot.get(), "boy", "main menu");
    girl1Node = shell::child(layoutRoot.get(), "girl1", "main menu");
    girl2Node = shell::child(layoutRoot.get(), "girl2", "main menu");
    carNode = shell::child(layoutRoot.get(), "car", "main menu");
    // Timelines are made here; all but the car's start running on entry.
    auto make = [](pb::Node* n, const char* file) { return n ? pb::LayoutLoader::createTimeline(file) : nullptr; };
    playTimeline.reset(make(playNode, "playBtn.csb"));
    moreGamesTimeline.reset(make(moreGamesNode, "moreGames.csb"));
    titleTimeline.reset(make(titleNode, "title.csb"));
    boyTimeline.reset(make(boyNode, "boy_0.csb"));
    girl1Timeline.reset(make(girl1Node, "girl1.csb"));
    girl2Timeline.reset(make(girl2Node, "girl2.csb"));
    carTimeline = make(carNode, "car.csb");
    // Running it at once lets the action manager keep it alive. Stopping carNode's actions while
    // carTimeline is still in use would break that.
    if (carTimeline) carNode->runAction(carTimeline);
    return true;
}

void MainMenu::onEnter() {
    playbackGroundMusic("sounds/bg.mp3");
    addSoundButton(632, 50, this);

    touchSpark->setPosition(480, 320);
    addChild(touchSpark, 6);
    // Keeps the spark quiet until a touch that passes the gate calls resetSystem.
    touchSpark->stopSystem();

    // Only the layout tree is guarded against a second onEnter; the spark, the
    // sound button, the band and the panel above are added on each one. The
    // game never re-enters this layer: every visit builds a fresh scene.
    if (!treeAdded) {
        treeAdded = true;
        addChild(layoutRoot.get(), 0);
        auto run = [](pb::Node* n, const pb::RefPtr<pb::Timeline>& tl) {
            if (n && tl) n->runAction(tl.get());
        };
        run(layoutRoot.get(), layoutTimeline);
        run(playNode, playTimeline);
        run(moreGamesNode, moreGamesTimeline);
        run(titleNode, titleTimeline);
        run(boyNode, boyTimeline);
        run(girl1Node, girl1Timeline);
        run(girl2Node, girl2Timeline);
    }

    auto* store = pb::KeyValueStore::getInstance();
    store->setIntegerForKey(key::HandPointerPosition, 0);

    // Covers whatever a vertical squeeze uncovers above the design area.
    auto* band = pb::Sprite::create("black.png");
    if (band) {
        // Anchored at its lower left corner, the band grows upward from y = 640. Depth 20 puts it
        // over the layout (0) and the spark (6) but under the promotion panel (30).
        band->setAnchorPoint(pb::Vec2(0, 0));
        band->setScale(9.8f, 10.0f);
        band->setPosition(0, 640);
        addChild(band, 20);
    }

    store->setBoolForKey(key::bannerAllowed, true);
    mainAdLayer = mainAd::createmainAd(nullptr, this);
    store->setBoolForKey(key::isAdShowing, false);
    store->setBoolForKey(key::isOnMain, true);
    SendMessageWithParams("hideAd", nullptr);
    setScaleY(1.0f);
    if (mainAdLayer) addChild(mainAdLayer, 30);

    // The base call comes last, so it runs when the children added above are already attached.
    loadAd::onEnter();
}

void MainMenu::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    // Counted from the end of the transition, the greeting plays at 1.0 s, the character cycle and
    // the looping animations start at 1.5 s, and the title accepts taps from 2.5 s.
    runAction(pb::Sequence::create(
        pb::DelayTime::create(1.0), pb::CallFunc::create([this] { playEffect("sounds/main-page/welcome.mp3"); }),
        pb::DelayTime::create(0.5), pb::CallFunc::create([this] { girlAnimations(); }),
        pb::CallFunc::create([this] {
            shell::play(titleTimeline.get(), "titleAni", true);
            shell::play(playTimeline.get(), "playAni", true);
            shell::play(moreGamesTimeline.get(), "moreGameAni", true);
            shell::play(carTimeline, "carAni", true);
        }),
        pb::DelayTime::create(1.0), pb::CallFunc::create([this] { titleTouchReady = true; }), nullptr));
}

// Three steps of kGirlStep make a round of about 10 seconds. Each step also sends the previous
// performer back to breathing; for girl2 that happens in the first step of the next round. The
// closing delay gives her a full turn before the cycle restarts.
void MainMenu::girlAnimations() {
    auto* cycle = pb::Sequence::create(
        pb::CallFunc::create([this] {
            shell::play(boyTimeline.get(), "ani1", false);
            shell::play(girl1Timeline.get(), "breathing", true);
            shell::play(girl2Timeline.get(), "breathing", true);
        }),
        pb::DelayTime::create(kGirlStep), pb::CallFunc::create([this] {
            shell::play(girl1Timeline.get(), "ani1", false);
            shell::play(boyTimeline.get(), "breathing", true);
        }),
        pb::DelayTime::create(kGirlStep), pb::CallFunc::create([this] {
            shell::play(girl2Timeline.get(), "ani1", false);
            shell::play(girl1Timeline.get(), "breathing", true);
        }),
        pb::DelayTime::create(kGirlStep), nullptr);
    runAction(pb::RepeatForever::create(cycle));
}

// Returns true, which claims the touch, only for an accepted tap on the title.
bool MainMenu::onTouchBegan(pb::Touch* touch, pb::Event*) {
    if (!isSceneTouchEnable()) return false;
    // The point is in this layer's space, while hits compares it with boxes in layoutRoot's space.
    // The two agree as long as layoutRoot sits unscaled at the layer's origin.
    pb::Vec2 p = convertTouchToNodeSpace(touch);
    touchSpark->resetSystem();
    touchSpark->setPosition(p);

    if (shell::hits(moreGamesNode, p.x, p.y)) {
        stopAllEffect();
        playEffect("sounds/selection.mp3");
        openLink(kStoreLink);
        // Carries on: a tap over both buttons also starts play.
    }
    if (shell::hits(playNode, p.x, p.y)) {
        stopAllEffect();
        playEffect("sounds/selection.mp3");
        // Both the listeners and the stored gate are shut before the one-second animation, so
        // another tap cannot queue a second scene change. The listeners must go before createScene
        // runs, or those of the new scene could be removed too.
        shell::removeAllListeners();
        disableSceneTouch();
        playNode->runAction(pb::Sequence::create(
            pb::CallFunc::create([this] { shell::play(playTimeline.get(), "touchOnPlay", false); }),
            pb::DelayTime::create(1.0), pb::CallFunc::create([this] {
                cleanup();
                runScene(GamePlaySceneSelection::createScene());
            }),
            nullptr));
        return false;
    }
    if (shell::hits(titleNode, p.x, p.y) && titleTouchReady) {
        // Closed until the sequence below ends, so further taps on the title during its 2.5
        // seconds do not restart it.
        titleTouchReady = false;
        playEffect("sounds/main-page/welcome.mp3");
        titleNode->runAction(pb::Sequence::create(
            pb::CallFunc::create([this] {
                shell::pauseAt(titleTimeline.get(), 150);
                shell::play(titleTimeline.get(), "titleTouch", false);
            }),
            pb::DelayTime::create(2.5), pb::CallFunc::create([this] {
                shell::play(titleTimeline.get(), "titleAni", true);
                titleTouchReady = true;
            }),
            nullptr));
        return true;
    }
    return false;
}

void MainMenu::onTouchMoved(pb::Touch* touch, pb::Event*) { touchSpark->setPosition(convertTouchToNodeSpace(touch)); }

void MainMenu::onTouchEnded(pb::Touch*, pb::Event*) { touchSpark->stopSystem(); }

void MainMenu::onTouchCancelled(pb::Touch* touch, pb::Event* event) { onTouchEnded(touch, event); }

void MainMenu::onAcceleration(pb::Acceleration*, pb::Event*) {}
