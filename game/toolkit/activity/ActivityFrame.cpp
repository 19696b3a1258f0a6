/*
 * Supplies what the activities share: loading of layouts and timelines, buttons, hints, touch
 * routing, dragging, photo capture and the reward popup. An activity calls begin first, then the
 * load, find and create methods, which keep new nodes in held, and then enter, which puts those
 * nodes on the layer. Touches pass through touchBegan for the buttons and camera before the
 * activity tests its own items with take or choose. The touch gate, the busy time, the taken flag
 * and the reward pointer together decide whether an item may answer. Timed behaviour is written as
 * lists of Steps, which run turns into action sequences.
 */
#include "game/toolkit/activity/ActivityFrame.h"

#include <algorithm>
#include <cstdlib>

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/events/Device.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/EventListenerPhysicsContact.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/layout/Timeline.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/renderer/Capture.h"
#include "engine/renderer/GLView.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/ads/exitMenu.h"
#include "game/ads/loadAd.h"
#include "game/app/StoredSettings.h"
#include "game/scenes/ActivityRegistry.h"
#include "game/scenes/GamePlaySceneSelection.h"
#include "game/scenes/LevelUp.h"

namespace activity {

namespace {

constexpr const char* kCaptureFile = "GalleryImageName.png";

// Box of `node` in its parent's space holds the layer-space point p.
bool hitsInLayer(loadAd* layer, pb::Node* node, const pb::Vec2& p) {
    if (!node || !layer) return false;
    pb::Vec2 q = p;
    // The box is in the space of the node's parent, so p is converted unless that parent is the
    // layer itself. For an unscaled parent at world (100, 50) and a layer at the origin, (130, 70)
    // becomes (30, 20).
    if (node->getParent() && node->getParent() != layer)
        q = node->getParent()->convertToNodeSpace(layer->convertToWorldSpace(p));
    pb::Rect box = node->getBoundingBox();
    // A control scaled to 0 (after completion) has an empty box and is never hit.
    return box.size.width > 0 && box.size.height > 0 && box.containsPoint(q);
}

void setVisible(pb::Node* n, bool v) {
    if (n) n->setVisible(v);
}

}  // namespace

// ---------------------------------------------------------------- Drag

bool Drag::pick(const pb::Vec2& p) {
    // No conversion happens here: p must be in the space of the item's parent. For an item deeper
    // in the tree, work out the hit first and use the other overload.
    return pick(item && item->getBoundingBox().containsPoint(p));
}

bool Drag::pick(bool hit) {
    if (!ready || !item || !hit) return false;
    // A flight home still under way would fight the finger for the item's position.
    item->stopActionByTag(kHomeMoveTag);
    dragging = true;
    // A new turn number makes hints scheduled before this pick lapse; hintLater compares it.
    ++turn;
    return true;
}

void Drag::moveHome(float seconds) {
    if (!item) return;
    // The tag keeps at most one flight home alive, so repeated calls restart it from where the
    // item is now.
    item->stopActionByTag(kHomeMoveTag);
    auto* move = pb::MoveTo::create(seconds, home);
    move->setTag(kHomeMoveTag);
    item->runAction(move);
}

bool Drag::pointIn(pb::Node* target, const pb::Vec2& p) {
    return target && target->getBoundingBox().containsPoint(p);
}

bool Drag::boxHits(pb::Node* target) const {
    // The boxes are compared as they stand, so item and target need parents that share one
    // coordinate space.
    return item && target && item->getBoundingBox().intersectsRect(target->getBoundingBox());
}

// ---------------------------------------------------------------- Frame

Frame::~Frame() = default;

void Frame::hold(pb::Node* n) {
    // Null is accepted, so the result of a failed create can be passed straight in.
    if (n) held.emplace_back(n);
}

void Frame::addHeld(pb::Node* n, int z) {
    if (!n || !layer) return;
    // A node that already has a parent stays where it is and only leaves held. Adding comes before
    // erasing so that the node has an owner at every moment.
    if (!n->getParent()) layer->addChild(n, z);
    // Once added, the node tree owns it.
    auto it = std::find(held.begin(), held.end(), n);
    if (it != held.end()) held.erase(it);
}

void Frame::begin(loadAd* activityLayer, int activityNumber, const Config& cfg) {
    // This has to run before the other set-up methods: they use layer and number, and findButtons
    // and createButtonSprites write config.buttons, which the assignment of config would
    // overwrite.
    layer = activityLayer;
    number = activityNumber;
    config = cfg;
    // Every activity starts with an empty texture cache (what it loads again
    // this frame is taken back rather than decoded twice).
    pb::TextureCache::getInstance()->retireAllTextures();
    // The two screen-sized pictures the code asks for last (the photo frame,
    // the interstitial overlay on enter) decode meanwhile on worker threads.
    if (config.photoFrame) pb::TextureCache::getInstance()->prefetch({"frame.png"});
    layer->prefetchOverlay();
}

void Frame::setPhyWorld(pb::PhysicsWorld* world) {
    physicsWorld = world;
    pb::Size visible = pb::Director::getInstance()->getVisibleSize();
    auto* edgeNode = pb::Node::create();
    // The edge box is centred on its node, so the node goes to the middle of the visible area for
    // the walls to lie on the screen's borders.
    edgeNode->setPosition(visible.width / 2, visible.height / 2);
    if (auto* body = pb::PhysicsBody::createEdgeBox(visible, pb::PHYSICSBODY_MATERIAL_DEFAULT, 3.0f))
        body->attachTo(edgeNode);
    layer->addChild(edgeNode);
}

void Frame::registerListeners(const Handlers& h) {
    auto* dispatcher = pb::Director::getInstance()->getEventDispatcher();

    auto* contact = pb::EventListenerPhysicsContact::create();
    // Returning false makes the engine ignore the contact, so bodies of the activity pass through
    // each other instead of bouncing.
    contact->onContactBegin = [](pb::PhysicsContact&) { return false; };
    contact->onContactPreSolve = [](pb::PhysicsContact&, pb::PhysicsContactPreSolve&) { return false; };
    contact->onContactPostSolve = [](pb::PhysicsContact&, const pb::PhysicsContactPostSolve&) {};
    dispatcher->addEventListenerWithSceneGraphPriority(contact, layer);

    pb::Device::setAccelerometerEnabled(true);
    dispatcher->addEventListenerWithSceneGraphPriority(
        pb::EventListenerAcceleration::create([](pb::Acceleration*, pb::Event*) {}), layer);

    auto* touch = pb::EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = h.began;
    touch->onTouchMoved = h.moved;
    touch->onTouchEnded = h.ended;
    // Without a handler of its own, a cancelled touch ends like a lifted finger, so a drag is not
    // left hanging.
    touch->onTouchCancelled = h.cancelled ? h.cancelled : h.ended;
    dispatcher->addEventListenerWithSceneGraphPriority(touch, layer);
}

void Frame::addSoundButton(const pb::Vec2& pos) { layer->addSoundButton(pos, layer); }

void Frame::createParticles(bool withApplySparks, bool withClick) {
    // These two are held until enter places them. The sparks made below go onto the layer at once,
    // stopped, and emit when something resets them.
    burst = pb::ParticleSystem::create("particles/explosion.plist");
    touchSpark = pb::ParticleSystem::create("particles/tinyExp.plist");
    hold(burst);
    hold(touchSpark);
    if (withApplySparks) {
        moveSpark = pb::ParticleSystem::create("particles/moveParticle.plist");
        arriveSpark = pb::ParticleSystem::create("particles/endScene.plist");
        // Both live on the layer from the start; they fly between items.
        for (auto* s : {moveSpark, arriveSpark}) {
            if (!s) continue;
            s->stopSystem();
            layer->addChild(s, 6);
        }
    }
    if (withClick) {
        clickSpark = pb::ParticleSystem::create("particles/click.plist");
        if (clickSpark) {
            clickSpark->stopSystem();
            layer->addChild(clickSpark, 6);
        }
    }
}

pb::Node* Frame::loadLayout(const std::string& file, pb::Timeline** timeline) {
    pb::Node* root = pb::LayoutLoader::createNode(file);
    if (!root) {
        pb::log("activity %d: layout %s missing", number, file.c_str());
        // An empty node of design size stands in, so callers get a usable root. Lookups of
        // children in it give null, which the methods here accept.
        root = pb::Node::create();
        root->setContentSize(pb::Size(960, 640));
    }
    hold(root);
    layoutRoot = root;
    pb::Timeline* tl = attachTimeline(root, file);
    if (timeline) *timeline = tl;
    return root;
}

pb::Timeline* Frame::attachTimeline(pb::Node* node, const std::string& file) {
    if (!node) return nullptr;
    pb::Timeline* tl = pb::LayoutLoader::createTimeline(file);
    if (!tl) {
        pb::log("activity %d: timeline %s missing", number, file.c_str());
        return nullptr;
    }
    // The timeline runs as an action of its node, so stopping all actions on that node ends the
    // timeline too.
    node->runAction(tl);
    return tl;
}

Frame::KitchenCast Frame::attachKitchenCast(pb::Node* root) {
    auto child = [this, root](const char* name) -> pb::Node* {
        // A missing figure leaves its field null. attachTimeline then returns null for it, and the
        // play and pauseAt steps skip a null timeline.
        pb::Node* n = root ? root->getChildByName(name) : nullptr;
        if (!n) pb::log("activity %d: no node '%s' in the layout", number, name);
        return n;
    };
    KitchenCast c;
    c.girl1 = child("girl1");
    c.girl2 = child("girl2");
    c.boy = child("boy");
    c.girl1Timeline = attachTimeline(c.girl1, "girl1ForPizza_0.csb");
    c.girl2Timeline = attachTimeline(c.girl2, "girl2ForPizza_0.csb");
    c.boyTimeline = attachTimeline(c.boy, "boyForPizza_0.csb");
    c.car = child("car");
    c.carTimeline = attachTimeline(c.car, "car.csb");
    c.curtains = child("curtains1");
    c.curtainsTimeline = attachTimeline(c.curtains, "curtains1.csb");
    return c;
}

void Frame::findButtons(pb::Node* root) {
    config.buttons = Buttons::FromLayout;
    homeButton = root ? root->getChildByName("home") : nullptr;
    // The button is looked up when the activity has a successor; otherwise nextButton is null and
    // touchBegan never reaches goNext.
    nextButton = (root && config.hasNext) ? root->getChildByName("next") : nullptr;
    if (!homeButton) pb::log("activity %d: no \"home\" in the layout", number);
}

void Frame::createButtonSprites() {
    config.buttons = Buttons::Sprites;
    homeButton = pb::Sprite::create("home.png");
    hold(homeButton);
    if (config.hasNext) {
        nextButton = pb::Sprite::create("next.png");
        hold(nextButton);
    }
}

void Frame::createCamera(CameraKind kind) {
    if (kind == CameraKind::None) return;
    photoFrame = pb::Sprite::create("frame.png");
    if (kind == CameraKind::HiddenSprite) {
        camera = pb::Sprite::create("camera.png");
        // This camera is added to the layer here, so enter, which places cameras without a parent,
        // leaves its position alone. The other kind is held and gets config.cameraPos there.
        camera->setPosition(1, 1);
        camera->setVisible(false);
        layer->addChild(camera, 4);
    } else {
        camera = pb::Sprite::create("capture.png");
        hold(camera);
    }
    // The frame is shown over the whole picture while a capture is taken.
    photoFrame->setPosition(480, 320);
    photoFrame->setVisible(false);
    layer->addChild(photoFrame, 4);
}

void Frame::createHints(bool withIndicator) {
    hand = pb::Sprite::create("hand-XS.png");
    arrow = pb::Sprite::create("arrow.png");
    hold(hand);
    hold(arrow);
    if (withIndicator) {
        indicationNode = pb::LayoutLoader::createNode("indication.csb");
        if (indicationNode) {
            hold(indicationNode);
            indicationTimeline = attachTimeline(indicationNode, "indication.csb");
        }
    }
}

void Frame::enter(pb::Node* root) {
    // A second call would register the overlay and exit menu again, so the first one wins.
    if (entered) return;
    entered = true;
    if (root) layoutRoot = root;
    layer->loadInterAd(layer, nullptr);
    addHeld(layoutRoot, config.layoutZ);
    addHeld(indicationNode, config.indicationZ);
    if (config.buttons == Buttons::Sprites) {
        // A negative x in the config means that the position is not given and the button keeps its
        // own.
        if (homeButton && config.homePos.x >= 0) homeButton->setPosition(config.homePos);
        if (nextButton && config.nextPos.x >= 0) nextButton->setPosition(config.nextPos);
        addHeld(homeButton, 1);
        addHeld(nextButton, 1);
    } else {
        // Buttons from a layout are already in the tree, so they are moved at most and not added.
        if (homeButton && config.homePos.x >= 0) homeButton->setPosition(config.homePos);
        if (nextButton && config.nextPos.x >= 0) nextButton->setPosition(config.nextPos);
    }
    if (camera && !camera->getParent()) {
        if (config.cameraPos.x >= 0) camera->setPosition(config.cameraPos);
        addHeld(camera, 1);
    }
    if (burst) {
        burst->setPosition(480, 320);
        addHeld(burst, 5);
        // Stopped after being added, so that nothing is emitted until doneStep or a burstAgain
        // step resets it.
        burst->stopSystem();
    }
    if (touchSpark) {
        touchSpark->setPosition(480, 320);
        addHeld(touchSpark, 6);
        touchSpark->stopSystem();
    }
    if (hand) {
        // The bobbing loops forever, so it is started once, while the hand is hidden; later calls
        // merely show, move or hide it.
        layer->shakeNodeEase(hand, 0, -5, 0.5f);
        hand->setVisible(false);
        addHeld(hand, 7);
    }
    if (arrow) {
        arrow->setVisible(false);
        addHeld(arrow, 7);
    }
    if (auto* exitLayer = exitMenu::createExitMenu(nullptr, layer)) {
        exitMenuLayer = exitLayer;
        exitLayer->setGlobalZOrder(10);
        // At z 30 the exit menu lies above the reward popup, which complete adds at z 20.
        layer->addChild(exitLayer, 30);
    }
}

void Frame::introduction(std::initializer_list<Step> steps) { introduction(std::vector<Step>(steps)); }

void Frame::introduction(const std::vector<Step>& steps) {
    // Speech or loops left from an earlier step would otherwise overlap the introduction.
    layer->stopAllEffect();
    run(steps);
}

pb::Vec2 Frame::toLayer(pb::Touch* touch) const { return layer->convertTouchToNodeSpace(touch); }

bool Frame::panelOpen() const {
    // A null or differently typed layer makes the cast null, which counts as a closed panel.
    auto* panel = dynamic_cast<exitMenu*>(exitMenuLayer);
    return panel && panel->isExitPanelOpen();
}

bool Frame::touchOpen() const { return layer->isSceneTouchEnable() && !panelOpen(); }

bool Frame::touchStarts() {
    // Each new touch may be spent once. The flag is cleared here and set by whatever answers
    // first.
    taken = false;
    // A step that ends (a landing, a flight) reopens the gate, but nothing
    // under the open exit panel answers.
    return touchOpen();
}

Head Frame::touchBegan(pb::Touch* touch, pb::Vec2& p) {
    // On this early return p is not written, so the caller must not use it after Refused.
    if (!touchStarts()) return Head::Refused;
    p = toLayer(touch);
    if (touchBlocked) return Head::Refused;
    // Hidden controls (during a capture) cannot be hit.
    if (homeButton && homeButton->isVisible() && hitsInLayer(layer, homeButton, p)) {
        goHome();
        // Left tells the activity that the scene is being replaced and that it must not handle
        // this touch further.
        return Head::Left;
    }
    if (nextButton && nextButton->isVisible() && hitsInLayer(layer, nextButton, p)) {
        goNext();
        return Head::Left;
    }
    if (touchSpark) {
        touchSpark->setPosition(p);
        touchSpark->resetSystem();
    }
    if (camera && camera->isVisible() && !captureRunning && hitsInLayer(layer, camera, p)) {
        capture();
        // The result is still Continue, but with taken set, choose refuses every item lying under
        // the camera.
        taken = true;
    }
    return Head::Continue;
}

bool Frame::take(bool& ready, bool hit) {
    // For items that can be used once: the flag is cleared on success, so a second tap fails until
    // a ready step sets it again. choose makes the same test and leaves the flag alone.
    if (!choose(ready, hit)) return false;
    ready = false;
    return true;
}

bool Frame::choose(const bool& open, bool hit) {
    // Under the reward popup the finished activity answers nothing more.
    if (!open || !hit || taken || busy() || reward) return false;
    // Of several overlapping items, the one tested first gets the touch.
    taken = true;
    return true;
}

void Frame::busyFor(float seconds) {
    const double until = pb::Director::getInstance()->getTotalTime() + seconds;
    // The end can move later but not earlier: with busyUntil at 12, a call at 11 for 0.5 s gives
    // 11.5 and changes nothing.
    if (until > busyUntil) busyUntil = until;
}

bool Frame::busy() const {
    // Half a frame of slack: the step that ends the action runs in the frame
    // whose time reaches its end.
    return pb::Director::getInstance()->getTotalTime() + 0.5 / 60 < busyUntil;
}

float Frame::length(pb::Timeline* timeline, const std::string& animation) {
    if (!timeline) return 0;
    const pb::AnimationInfo a = timeline->getAnimationInfo(animation);
    // Timelines count 60 frames per second: indices 30 to 150 last 2 s. A missing timeline or an
    // empty range gives 0, so a wait built from it vanishes.
    return a.endIndex > a.startIndex ? (a.endIndex - a.startIndex) / 60.0f : 0;
}

void Frame::runBusy(const std::vector<Step>& steps, pb::Node* on) {
    // Items stay closed for exactly the waits in the list, so the last step runs when the busy
    // time is over.
    busyFor(duration(steps));
    run(steps, on);
}

bool Frame::touchMoved(const pb::Vec2& p) {
    if (touchSpark) touchSpark->setPosition(p);
    // False while the exit panel is open, so that the activity does not go on dragging beneath it.
    return !panelOpen();
}

void Frame::touchEnded() {
    if (touchSpark) touchSpark->stopSystem();
}

void Frame::follow(Drag& d, const pb::Vec2& p) {
    if (d.item) d.item->setPosition(p);
    if (touchSpark) touchSpark->stopSystem();
}

void Frame::dropped(Drag& d) {
    d.dragging = false;
    // The item has reached its goal: it cannot be picked again, and the new turn number cancels
    // hints still pending for it.
    d.ready = false;
    ++d.turn;
    hideHand();
}

void Frame::released(Drag& d, std::function<void()> hintAgain) {
    d.dragging = false;
    hideHand();
    indicatorRest();
    d.moveHome(0.2f);
    // The flight takes 0.2 s and the hint comes after 0.5 s, so the item has been at rest for 0.3
    // s when the hint appears.
    hintLater(d, 0.5f, std::move(hintAgain));
}

void Frame::hintLater(Drag& d, float delay, std::function<void()> hint) {
    if (!hint) return;
    // The number is copied now and compared when the delay ends. If it was 3 and the item has been
    // picked since, it is 4 and the hint is dropped.
    const unsigned turn = d.turn;
    Drag* item = &d;  // a member of the layer, which owns this action too
    layer->runAction(pb::Sequence::create(pb::DelayTime::create(delay), pb::CallFunc::create([item, turn, hint] {
                                              if (item->turn == turn && item->ready && !item->dragging) hint();
                                          }),
                                          nullptr));
}

void Frame::showHand(const pb::Vec2& p) {
    if (!hand) return;
    hand->setPosition(p);
    hand->setVisible(true);
}

void Frame::hideHand() { setVisible(hand, false); }

void Frame::showArrow(const pb::Vec2& p, float rotation) {
    if (!arrow) return;
    arrow->setPosition(p);
    arrow->setRotation(rotation);
    arrow->setVisible(true);
}

void Frame::hideArrow() { setVisible(arrow, false); }

void Frame::indicate(const pb::Vec2& p, const std::string& animation) {
    if (!indicationNode) return;
    indicationNode->setPosition(p);
    indicationNode->setVisible(true);
    if (indicationTimeline) indicationTimeline->play(animation, true);
}

void Frame::indicatorRest() {
    // The indicator is frozen on its first frame and not hidden; the next indicate call moves it
    // and starts the loop again.
    if (indicationTimeline) indicationTimeline->gotoFrameAndPause(0);
}

void Frame::doneStep() {
    if (burst) burst->resetSystem();
    layer->playEffect("sounds/completion.mp3");
}

void Frame::expressionSound() {
    // The remainder picks one of the files 0.mp3 to 8.mp3.
    layer->playEffect("sounds/expressions/" + std::to_string(lrand48() % 9) + ".mp3");
}

void Frame::click() { layer->playEffect("sounds/selection.mp3"); }

void Frame::goHome() {
    // The gate closes first so that no second touch starts another change. Pending steps and
    // sounds are stopped next, and the click comes after that, or stopAllEffect would silence it.
    layer->disableSceneTouch();
    layer->stopAllActions();
    layer->stopAllEffect();
    click();
    // homeValue replaces the activity's own number when it is 0 or more.
    pb::KeyValueStore::getInstance()->setIntegerForKey(key::HandPointerPosition, homeValue >= 0 ? homeValue : number);
    pb::Director::getInstance()->getEventDispatcher()->removeAllEventListeners();
    layer->runWithInterScene(GamePlaySceneSelection::createScene());
}

void Frame::goNext() {
    // With neither a scene factory nor a valid following number, nothing is touched and the
    // activity goes on. When both exist, the factory is used.
    if (!nextScene && !isActivityNumber(number + 1)) return;
    layer->disableSceneTouch();
    layer->stopAllActions();
    layer->stopAllEffect();
    click();
    // Before the next scene is made: its initialiser registers its own listeners.
    pb::Director::getInstance()->getEventDispatcher()->removeAllEventListeners();
    pb::Scene* next = nextScene ? nextScene() : createActivityScene(number + 1);
    if (next) layer->runWithInterScene(next);
}

void Frame::capture(std::function<void(bool, const std::string&)> done) {
    captureStarted();
    if (camera) camera->stopAllActions();
    // Everything that should not appear in the photo is hidden before the frame is drawn, and the
    // photo frame is shown.
    setVisible(nextButton, false);
    setVisible(homeButton, false);
    setVisible(camera, false);
    layer->hideSoundBtn();
    setVisible(touchSpark, false);
    setVisible(photoFrame, true);
    layer->setScaleY(1.0f);
    if (camera) camera->setScale(1.0f, 1.0f);
    layer->playEffect("sounds/camera.mp3");
    // onScreenShot brings the controls back and clears captureRunning, so a caller with its own
    // callback has to call it or do the same work.
    if (!done) done = [this](bool ok, const std::string& path) { onScreenShot(ok, path); };
    // The layer may be gone by the time the frame has been drawn.
    pb::WeakPtr<pb::Node> alive(layer);
    pb::captureScreen(
        [alive, done](bool ok, const std::string& path) {
            if (alive) done(ok, path);
        },
        kCaptureFile);
}

void Frame::onScreenShot(bool succeeded, const std::string&) {
    layer->enableSceneTouch();
    if (camera) camera->stopAllActions();
    layer->setSceneScale(layer);
    // The controls come back either way: a failed capture must not leave the
    // child with only the back key.
    setVisible(camera, true);
    layer->showSoundBtn();
    setVisible(nextButton, true);
    setVisible(homeButton, true);
    setVisible(touchSpark, true);
    setVisible(photoFrame, false);
    if (!succeeded) {
        captureRunning = false;
        return;
    }

    // captureScreen was given the bare file name; the picture is loaded from the writable
    // directory.
    std::string path = pb::FileUtils::getInstance()->getWritablePath() + kCaptureFile;
    // The file is overwritten by every capture: never show a cached older one.
    pb::TextureCache::getInstance()->removeTextureForKey(path);
    auto* shot = pb::Sprite::create(path);
    pb::Size sz = shot ? shot->getContentSize() : pb::Size();
    // The size is divided by below, so an unreadable or empty picture ends the preview here.
    // captureRunning is cleared to allow another photo.
    if (!shot || sz.width <= 0 || sz.height <= 0) {
        captureRunning = false;
        return;
    }
    shot->setPosition(480, 320);
    layer->addChild(shot, 5);
    pb::Size px = pb::Director::getInstance()->getWinSizeInPixels();
    // Window pixels over picture pixels, halved: a picture 1920 wide in a window 1920 wide gets a
    // scale of 0.5.
    shot->setScaleX(px.width / sz.width * 0.5f);
    shot->setScaleY(px.height / sz.height * 0.5f);
    float viewScaleY = 1.0f;
    if (auto* view = pb::Director::getInstance()->getOpenGLView()) viewScaleY = view->getScaleY();
    if (viewScaleY <= 0) viewScaleY = 1.0f;
    loadAd* owner = layer;
    // The photo rests for 1 s, then drops below the screen in 0.5 s while shrinking for 1 s, and
    // waits 0.2 s more. captureRunning therefore clears after 2.2 s, and touchBegan refuses a new
    // photo until then.
    shot->runAction(pb::Sequence::create(
        pb::DelayTime::create(1.0),
        pb::Spawn::create(pb::EaseCubicActionIn::create(pb::MoveTo::create(0.5, pb::Vec2(480, -130))),
                          pb::ScaleTo::create(1.0, 0.15f / viewScaleY), nullptr),
        pb::DelayTime::create(0.2), pb::CallFuncN::create([owner, this](pb::Node* n) {
            owner->reorderChild(n, 0);
            captureRunning = false;  // off screen now: the next photo cannot hold it
        }),
        nullptr));
    preview = shot;
}

void Frame::updateTexture(int cheer, const std::string& image, pb::Sprite* source, pb::Sprite* target, int) {
    if (!source || !target) return;
    auto world = [](pb::Node* n) { return n->getParent() ? n->getParent()->convertToWorldSpace(n->getPosition()) : n->getPosition(); };
    // Source and target may hang under different parents, so both positions are taken in world
    // space.
    pb::Vec2 P = world(source);
    pb::Vec2 Q = world(target);

    if (moveSpark) {
        moveSpark->resetSystem();
        moveSpark->setPosition(P);
    }
    if (arriveSpark) arriveSpark->setPosition(Q);
    layer->playEffect("applyItem.mp3");
    if (moveSpark) {
        pb::ParticleSystem* mv = moveSpark;
        pb::ParticleSystem* ar = arriveSpark;
        // The trail needs the same 0.7 s as the flying picture, so both arrive together; the
        // arrival sparks then emit for 1 s.
        moveSpark->runAction(pb::Sequence::create(pb::MoveTo::create(0.7, Q), pb::CallFunc::create([mv, ar] {
            mv->stopSystem();
            if (ar) ar->resetSystem();
        }),
                                                  pb::DelayTime::create(1.0), pb::CallFunc::create([ar] {
                                                      if (ar) ar->stopSystem();
                                                  }),
                                                  nullptr));
    }

    auto* flying = pb::Sprite::create(image);
    flying->setPosition(P);
    flying->setScale(0.3f);
    layer->addChild(flying, 5);
    layer->disableSceneTouch();
    busyFor(0.7f + 0.5f);  // flight and settling, even if the exit panel reopens the gate
    loadAd* owner = layer;
    flying->runAction(pb::Sequence::create(
        pb::EaseCubicActionInOut::create(
            pb::Spawn::create(pb::MoveTo::create(0.7, Q), pb::ScaleTo::create(0.7, 0.6f), nullptr)),
        pb::CallFunc::create([owner, cheer, image, target] {
            // On landing, one of six and one of three sounds are drawn at random, and cheer values
            // 0 to 2 add a spoken one; other values add none.
            owner->playEffect("nEx_" + std::to_string(lrand48() % 6) + ".mp3");
            owner->playEffect("sounds/success_" + std::to_string(lrand48() % 3) + ".mp3");
            if (cheer == 0) owner->playEffect("sounds/amazing.mp3");
            else if (cheer == 1) owner->playEffect("sounds/nice.mp3");
            else if (cheer == 2) owner->playEffect("sounds/weldone.mp3");
            // The target may have been hidden until now; it takes over the picture as the flying
            // copy is removed.
            target->setVisible(true);
            target->setTexture(image);
            // The layer runs this wait because the flying sprite removes itself next, and its own
            // actions would end with it. The gate opens 0.7 + 0.5 = 1.2 s after the start.
            owner->runAction(pb::Sequence::create(pb::DelayTime::create(0.5),
                                                  pb::CallFunc::create([owner] { owner->enableSceneTouch(); }),
                                                  nullptr));
        }),
        pb::RemoveSelf::create(true), nullptr));
}

LevelUp* Frame::complete(std::function<void(LevelUp*)> beforeAdd) {
    if (reward) return reward;  // one popup per visit
    layer->playEffect("sounds/star-particles-2.mp3");
    LevelUp* popup = LevelUp::createLevelUp(nullptr, layer, number);
    if (!popup) return nullptr;
    // The caller can adjust the popup here, before it is on the layer and before showLevel starts
    // it.
    if (beforeAdd) beforeAdd(popup);
    layer->addChild(popup, 20);
    popup->showLevel();
    // They stay in place but can no longer be hit.
    if (nextButton) nextButton->setScale(0);
    if (homeButton) homeButton->setScale(0);
    // From here on choose refuses every item, and further calls return this popup.
    reward = popup;
    return popup;
}

void Frame::run(std::initializer_list<Step> steps, pb::Node* on) { run(std::vector<Step>(steps), on); }

void Frame::run(const std::vector<Step>& steps, pb::Node* on) {
    if (!on) on = layer;
    if (auto* seq = sequence(steps)) on->runAction(seq);
}

void Frame::runReplacing(int tag, const std::vector<Step>& steps, pb::Node* on) {
    if (!on) on = layer;
    // The old sequence is stopped even when steps is empty, so an empty list simply cancels it.
    on->stopActionByTag(tag);
    if (auto* seq = sequence(steps)) {
        seq->setTag(tag);
        on->runAction(seq);
    }
}

// ---------------------------------------------------------------- vocabulary

Step wait(float seconds) { return Step{seconds, {}}; }

Step call(std::function<void()> fn) { return Step{0, std::move(fn)}; }

Step sound(const std::string& file, bool loop) {
    // The temporary object drops the effect's id, so a looped sound started here has to be ended
    // by stopping all effects.
    return call([file, loop] { Music().playEffect(file, loop); });
}

Step stopEffects() {
    return call([] { Music().stopAllEffect(); });
}

Step play(pb::Timeline* const& timeline, const std::string& name, bool loop) {
    // The pointer variable is captured by reference and read when the step runs. A timeline
    // assigned after the list was built is still found, but the variable must outlive the action;
    // a temporary must not be passed.
    return call([&timeline, name, loop] {
        if (timeline) timeline->play(name, loop);
    });
}

Step pauseAt(pb::Timeline* const& timeline, int frame) {
    return call([&timeline, frame] {
        if (timeline) timeline->gotoFrameAndPause(frame);
    });
}

Step done(Frame& f) {
    return call([&f] { f.doneStep(); });
}

Step expression(Frame& f) {
    return call([&f] { f.expressionSound(); });
}

Step ready(bool& flag) {
    // The flag is captured by reference as well, so it must live as long as the action, as a
    // member of the layer does.
    return call([&flag] { flag = true; });
}

Step unready(bool& flag) {
    return call([&flag] { flag = false; });
}

Step showHand(Frame& f, const pb::Vec2& p) {
    return call([&f, p] { f.showHand(p); });
}

Step hideHand(Frame& f) {
    return call([&f] { f.hideHand(); });
}

Step touchOff() {
    // The step writes the shared gate in the store directly, so it needs no layer and affects
    // every layer that reads the gate.
    return call([] { pb::KeyValueStore::getInstance()->setBoolForKey(key::touchState, false); });
}

Step touchOn() {
    return call([] { pb::KeyValueStore::getInstance()->setBoolForKey(key::touchState, true); });
}

void setNodeVisible(pb::Node* node, bool visible) { setVisible(node, visible); }

Step burstAgain(Frame& f) {
    return call([&f] {
        if (f.burst) f.burst->resetSystem();
    });
}

Step completion(Frame& f) {
    return call([&f] { f.complete(); });
}

float duration(const std::vector<Step>& steps) {
    float total = 0;
    for (const Step& s : steps)
        if (!s.call && s.delay > 0) total += s.delay;
    return total;
}

pb::FiniteTimeAction* sequence(const std::vector<Step>& steps) {
    std::vector<pb::FiniteTimeAction*> actions;
    actions.reserve(steps.size());
    for (const Step& s : steps) {
        if (s.call) actions.push_back(pb::CallFunc::create(s.call));
        else if (s.delay > 0) actions.push_back(pb::DelayTime::create(s.delay));
    }
    // Waits of 0 or less are dropped above, so a list of those alone also ends up empty. Callers
    // must check for null before running or tagging the result.
    if (actions.empty()) return nullptr;
    return pb::Sequence::createWithVector(actions);
}

}  // namespace activity
