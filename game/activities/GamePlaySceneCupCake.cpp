/*
 * Runs a chain of one-shot taps that ends in a free decorating phase. init finds the layout's
 * nodes, makes the grid sprites and lets buildSteps fill the taps table; an entry holds a target,
 * an animation, a sound and a sequence that readies the next flag in stepReady. The first flag is
 * set after the scene transition, and onTouchBegan then carries the chain forward. The last oven
 * tap runs bakingSequence, which sets decorating. From then on a category fills the grid, an item
 * goes to its place on the cake, and the tick ends it.
 */
#include "game/activities/GamePlaySceneCupCake.h"

#include <cstdlib>

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/events/Touch.h"
#include "engine/layout/Timeline.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"

using namespace activity;

namespace {

const char* kItemCome = "sounds/vemo/item-come.mp3";
const char* kPour = "sounds/vemo/cupCake/pouring-liquid.mp3";
const char* kOvenButton = "sounds/vemo/cupCake/Microwave -button.mp3";
const char* kDoorClose = "sounds/vemo/cupCake/Microwave door close.mp3";
// Tint put on the liquid in the four moulds and later on the big cake, so both look equally baked.
const pb::Color3B kBaked(165, 42, 42);

// A null root takes the same path as a missing child: the name is logged and null comes back, so
// callers must cope with null.
pb::Node* child(pb::Node* root, const std::string& name) {
    pb::Node* n = root ? root->getChildByName(name) : nullptr;
    if (!n) pb::log("cupcake: no node '%s'", name.c_str());
    return n;
}

// The bounding box is relative to the node's parent, so p has to be in that parent's space. A null
// node counts as not hit.
bool inBox(pb::Node* n, const pb::Vec2& p) { return n && n->getBoundingBox().containsPoint(p); }

}  // namespace

pb::Scene* GamePlaySceneCupCake::createScene() { return createPhysicsScene<GamePlaySceneCupCake>(); }

GamePlaySceneCupCake* GamePlaySceneCupCake::create(pb::PhysicsWorld* world) {
    return pb::createObject<GamePlaySceneCupCake>(world);
}

void GamePlaySceneCupCake::setPhyWorld(pb::PhysicsWorld* world) { frame.setPhyWorld(world); }

void GamePlaySceneCupCake::onScreenShot(bool succeeded, const std::string& path) {
    frame.onScreenShot(succeeded, path);
}

void GamePlaySceneCupCake::girlAnimations1() {}

bool GamePlaySceneCupCake::init(pb::PhysicsWorld* world) {
    if (!loadAd::init()) return false;
    Config cfg;
    cfg.homePos = pb::Vec2(42.12f, 571.93f);
    cfg.nextPos = pb::Vec2(42.12f, 488.6f);
    cfg.cameraPos = pb::Vec2(134, 570.29f);
    // Has to come before the grid pictures are prefetched further down, since it would throw them
    // out of the cache again.
    frame.begin(this, kNumber, cfg);  // empties the texture cache
    for (bool& f : stepReady) f = false;

    setPhyWorld(world);
    frame.registerListeners(bindTouch(this));
    frame.addSoundButton(pb::Vec2(890, 570.29f));
    frame.createParticles(true, true);  // + moveSpark, arriveSpark, clickSpark

    layoutRoot = frame.loadLayout("cupCake.csb", &layoutTimeline);
    shapesNode = child(layoutRoot, "shapes");
    shapesTimeline = frame.attachTimeline(shapesNode, "cupCakeShapes.csb");
    girl1Node = child(layoutRoot, "girl1");
    girl1Timeline = frame.attachTimeline(girl1Node, "girl1ForCupCake.csb");
    boyNode = child(layoutRoot, "boy");
    boyTimeline = frame.attachTimeline(boyNode, "boyForCupCake.csb");
    carNode = child(layoutRoot, "car");
    carTimeline = frame.attachTimeline(carNode, "car.csb");
    if (carTimeline) carTimeline->play("carAni", true);
    frame.createButtonSprites();  // "home.png", "next.png", placed on enter
    frame.createCamera(CameraKind::CaptureButton);

    // The decoration grid: four categories of one column of six.
    categoryCount = 4;
    // The counts must stay within the member arrays: at most 6 rows for gridPositions and 4
    // buttons for categoryButtons. The column count is 1 although the six places are laid out as
    // two screen columns of three.
    columnCount = 1;
    rowCount = 6;
    firstButton = 0;
    buttonCount = 4;
    currentCategory = 0;
    for (int c = 0; c < buttonCount; ++c)
        categoryButtons[c] = child(layoutRoot, "btn" + std::to_string(firstButton + c));
    gridNode = child(layoutRoot, "grid");
    const pb::Vec2 points[6] = {{66.12f, 318.45f}, {76.48f, 212.53f}, {75.37f, 88.14f},
                                {174.08f, 311.01f}, {180.65f, 216.85f}, {186.28f, 84.53f}};
    for (int k = 0; k < 6; ++k) gridPositions[k] = points[k];
    for (int c = 0; c < categoryCount; ++c) categoryPaths[c] = "cupCake/item" + std::to_string(c) + "/";
    // Thumbnail path of an item: category 2, item 5 gives "cupCake/item2/small/5.png". The picture
    // that goes on the cake has the same path without "small/".
    auto gridFile = [this](int c, int k) { return categoryPaths[c] + "small/" + std::to_string(k) + ".png"; };
    // Decoded on worker threads while the sprites are made one by one.
    std::vector<std::string> files;
    for (int c = 0; c < categoryCount && gridNode; ++c)
        for (int k = 0; k < rowCount; ++k) files.push_back(gridFile(c, k));
    pb::TextureCache::getInstance()->prefetch(files);
    for (int c = 0; c < categoryCount; ++c) {
        for (int k = 0; k < rowCount && gridNode; ++k) {
            auto* s = pb::Sprite::create(gridFile(c, k));
            // A picture that fails to load leaves its slot null, and the loops over gridSprites
            // skip null slots.
            if (!s) continue;
            s->setTag(k);
            s->setPosition(gridPositions[k]);
            gridNode->addChild(s, 3);
            gridSprites[c][0][k] = s;
        }
    }
    pb::Node* deco = child(layoutRoot, "shapeDeco");
    for (int c = 0; c < 4; ++c) decoTargets[c] = dynamic_cast<pb::Sprite*>(child(deco, "deco" + std::to_string(c)));

    handP0 = child(layoutRoot, "handP0");
    handPOpen = child(shapesNode, "handPOpen");
    for (int k = 0; k < 4; ++k) handS[k] = child(shapesNode, "handS" + std::to_string(k));
    // Must follow the hint lookups above, because the table copies the values of handP0, handPOpen
    // and handS; built earlier, it would hold null hints.
    buildSteps();

    // The two children take turns for ever.
    runAction(pb::RepeatForever::create(sequence({
        play(girl1Timeline, "breathing"), play(boyTimeline, "breathing"), wait(3.33f),
        play(girl1Timeline, "ani1"), play(boyTimeline, "ani1"), wait(3.33f),
        play(girl1Timeline, "ani2"), play(boyTimeline, "ani2"), wait(3.33f),
        play(girl1Timeline, "ani3"), play(boyTimeline, "ani3"), wait(3.33f),
    })));
    return true;
}

// Makes a step that shows a hint and shakes it. The lambda keeps a reference to the pointer, not a
// copy, and reads it when the step runs, so callers must pass a member such as handP0; a local
// pointer would be gone by then.
Step GamePlaySceneCupCake::shake(pb::Node* const& hint, float dx, float dy) {
    return call([this, &hint, dx, dy] {
        if (!hint) return;
        hint->setVisible(true);
        shakeNode(hint, dx, dy, 0.25f);
    });
}

void GamePlaySceneCupCake::buildSteps() {
    // The table stores the address of the timeline members, so onTouchBegan reads the current
    // pointer at the moment of the tap and can test it for null.
    pb::Timeline** L = &layoutTimeline;
    pb::Timeline** S = &shapesTimeline;
    pb::Timeline* const& Lt = layoutTimeline;
    pb::Timeline* const& St = shapesTimeline;
    // Fills everything in an entry but sequence and thenLooped, which are assigned separately. A
    // step given loop = true needs a stopEffects() in its sequence, or its sound would go on into
    // the next step.
    auto set = [this](Tap i, const char* target, pb::Timeline** tl, const std::string& anim, const char* sound,
                      bool loop, pb::Node* hint = nullptr) {
        taps[i].target = target;
        taps[i].timeline = tl;
        taps[i].animation = anim;
        taps[i].sound = sound;
        taps[i].loop = loop;
        taps[i].hint = hint;
    };

    set(Cream, "cream", L, "creamW", "sounds/vemo/cupCake/cream-pour.mp3", true);
    taps[Cream].sequence = {wait(3.33f), stopEffects(), sound("sounds/vemo/cupCake/speaking/cream-added.mp3"),
                            play(Lt, "sugarJarAnim", true), ready(stepReady[Sugar])};
    set(Sugar, "sugerJar", L, "spoonW", "sounds/vemo/cupCake/salt-pouring.mp3", true);
    taps[Sugar].sequence = {wait(3.67f), stopEffects(), play(Lt, "fruit0Anim", true),
                            sound("sounds/vemo/cupCake/speaking/add-fresh-fruits.mp3"), ready(stepReady[Fruit0])};
    // The four fruits share the target "plate", so each tap on it adds the next fruit. Every
    // sequence starts with a wait, which keeps the next flag unset while onTouchBegan is still
    // looping; otherwise one touch could run through all four.
    for (int k = 0; k < 4; ++k) {
        // Relies on the enumerators being consecutive: k = 2 gives Fruit2, and t + 1 is Fruit3.
        // New taps must not be put inside such a run of four.
        const Tap t = Tap(Fruit0 + k);
        set(t, "plate", L, "fruit" + std::to_string(k) + "W", "sounds/vemo/cupCake/selection-on-items.mp3", false);
        if (k < 3)
            taps[t].sequence = {wait(1.33f), play(Lt, "fruit" + std::to_string(k + 1) + "Anim", true),
                                ready(stepReady[t + 1])};
        else
            taps[t].sequence = {wait(1.33f), shake(handP0, 7, 0), ready(stepReady[MachineOn])};
    }
    set(MachineOn, "machine", L, "machineW", "sounds/vemo/cupCake/button-machine.mp3", false, handP0);
    // The button sound plays once while the mixer loops with it, until stopEffects() 3 s later.
    // The hand hidden by this tap is then shown again, as it also marks the pouring tap.
    taps[MachineOn].thenLooped = "sounds/vemo/cupCake/mixer-sound.mp3";
    taps[MachineOn].sequence = {wait(3), stopEffects(), show(handP0), ready(stepReady[MachinePour])};
    set(MachinePour, "machine", L, "pouringBowl", kPour, true, handP0);
    taps[MachinePour].sequence = {wait(2.33f), stopEffects(), sound(kItemCome), play(Lt, "itemBackAndShapeCome"),
                                  wait(1), play(St, "indi0", true), ready(stepReady[Mould0])};
    // As with the fruits, one rectangle serves all four moulds and the order is fixed by the
    // flags. After the last mould the oven gets 2 s more to arrive, so OvenOpen becomes ready 4 s
    // after that tap.
    for (int k = 0; k < 4; ++k) {
        const Tap t = Tap(Mould0 + k);
        set(t, "cupCakeRect", S, "pouring" + std::to_string(k), kPour, true);
        if (k < 3)
            taps[t].sequence = {wait(2), stopEffects(), play(St, "indi" + std::to_string(k + 1), true),
                                ready(stepReady[t + 1])};
        else
            taps[t].sequence = {wait(2), stopEffects(), play(St, "bowlBackAndOvenCome"), wait(2),
                                shake(handPOpen, 0, 7), ready(stepReady[OvenOpen])};
    }
    set(OvenOpen, "ovenRect", S, "openOven", kOvenButton, false, handPOpen);
    taps[OvenOpen].sequence = {wait(1), shake(handS[0], 0, 7), ready(stepReady[Shape0])};
    // Each tray tap hides its own hand, and 1 s later the next hand shakes and the next flag is
    // set: Shape0 leads to handS[1] and Shape1. The target name is a temporary string, which is
    // fine because set copies it before the statement ends.
    for (int k = 0; k < 4; ++k) {
        const Tap t = Tap(Shape0 + k);
        set(t, ("shapeOvenRect" + std::to_string(k)).c_str(), S, "shape" + std::to_string(k) + "W", kItemCome, false,
            handS[k]);
        if (k < 3)
            taps[t].sequence = {wait(1), shake(handS[k + 1], 0, 7), ready(stepReady[t + 1])};
        else
            taps[t].sequence = bakingSequence();
    }
}

// What follows the last tap into the oven. Its waits add up to 11 s (1 + 1 + 3.5 + 1 + 1.5 + 1.5 +
// 1.5), and no tap flag is set meanwhile, so touches cannot disturb the baking.
std::vector<Step> GamePlaySceneCupCake::bakingSequence() {
    pb::Timeline* const& Lt = layoutTimeline;
    pb::Timeline* const& St = shapesTimeline;
    auto ovenParticle = [this](bool on) {
        return call([this, on] {
            // Looked up when the step runs, and silently skipped if the oven or its particle node
            // is absent.
            pb::Node* oven = shapesNode ? shapesNode->getChildByName("oven") : nullptr;
            if (pb::Node* p = oven ? oven->getChildByName("Particle") : nullptr) p->setVisible(on);
        });
    };
    return {
        wait(1),
        sound(kDoorClose),
        play(St, "closeDoor"),
        wait(1),
        sound("sounds/vemo/cupCake/Microwave Sounds.mp3", true),
        ovenParticle(true),
        wait(3.5f),
        stopEffects(),
        ovenParticle(false),
        call([this] {
            // The liquid is tinted before "openAgain" plays, so the cakes are already brown when
            // the oven opens.
            for (int k = 0; k < 4; ++k) {
                pb::Node* shape = shapesNode ? shapesNode->getChildByName("shape" + std::to_string(k)) : nullptr;
                if (pb::Node* liquid = shape ? shape->getChildByName("liquid") : nullptr) liquid->setColor(kBaked);
            }
        }),
        play(St, "openAgain"),
        sound(kOvenButton),
        wait(1),
        sound(kItemCome),
        play(St, "shapesBakedOut"),
        wait(1.5f),
        sound(kDoorClose),
        play(St, "closeDoorAgain"),
        wait(1.5f),
        sound(kItemCome),
        call([this] {
            // The move takes 1 s and the wait after it 1.5 s, so the moulds are out of the way
            // before the decorating buttons come.
            if (shapesNode)
                shapesNode->runAction(pb::EaseBackInOut::create(pb::MoveTo::create(1, pb::Vec2(7, -660))));
        }),
        wait(1.5f),
        sound("sounds/vemo/cupCake/speaking/ice-cream-ready.mp3"),
        play(Lt, "btnsCome"),
        ready(decorating),
        call([this] {
            pb::Node* deco = layoutRoot ? layoutRoot->getChildByName("shapeDeco") : nullptr;
            if (pb::Node* cake = deco ? deco->getChildByName("cake") : nullptr) cake->setColor(kBaked);
        }),
    };
}

void GamePlaySceneCupCake::onEnter() {
    loadAd::onEnter();
    frame.enter(layoutRoot);  // interstitial, layout, buttons, sparks, exit menu
}

void GamePlaySceneCupCake::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    stopAllEffect();
    playEffect("sounds/vemo/cupCake/speaking/start.mp3");
    // No flag is set until this sequence reaches ready, 4 s in, so earlier touches start no step.
    frame.run({
        wait(3),
        sound(kItemCome),
        play(layoutTimeline, "itemsCome"),
        wait(1),
        ready(stepReady[Cream]),
        play(layoutTimeline, "creamAnim", true),
    });
}

void GamePlaySceneCupCake::gridFun() {
    // Clears the whole storage, not just the sizes in use, so whichever category was open before
    // disappears. Unused slots are null and skipped.
    for (int c = 0; c < kMaxCategories; ++c)
        for (int col = 0; col < kMaxColumns; ++col)
            for (int k = 0; k < kMaxRows; ++k)
                if (gridSprites[c][col][k]) gridSprites[c][col][k]->setVisible(false);
    for (int col = 0; col < columnCount; ++col)
        for (int k = 0; k < rowCount; ++k)
            if (pb::Sprite* s = gridSprites[currentCategory][col][k]) s->setVisible(true);
}

// Hiding gridNode is what closes the grid to touches: onTouchBegan tests its visibility, so a new
// category must be opened before another item can be picked.
void GamePlaySceneCupCake::gridFunOut() {
    for (int c = 0; c < kMaxCategories; ++c)
        for (int col = 0; col < kMaxColumns; ++col)
            for (int k = 0; k < kMaxRows; ++k)
                if (gridSprites[c][col][k]) gridSprites[c][col][k]->setVisible(false);
    if (gridNode) gridNode->setVisible(false);
}

void GamePlaySceneCupCake::updateTexture(int cheer, const std::string& image, pb::Sprite* source, pb::Sprite* target,
                                         int extra) {
    // lrand48() is never negative, so the remainder picks one of 0.mp3, 1.mp3 and 2.mp3.
    playEffect("sounds/vemo/cupCake/" + std::to_string(lrand48() % 3) + ".mp3");
    frame.updateTexture(cheer, image, source, target, extra);
}

bool GamePlaySceneCupCake::onTouchBegan(pb::Touch* touch, pb::Event*) {
    pb::Vec2 p;
    switch (frame.touchBegan(touch, p)) {
    case Head::Refused: return false;
    case Head::Left: return true;
    case Head::Continue: break;
    }
    const pb::Vec2 world = touch->getLocation();

    // The tap steps; each fires once, after the previous one has readied it.
    for (int i = 0; i < kTapCount; ++i) {
        TapStep& s = taps[i];
        // Targets are looked up under layoutRoot even for steps that animate shapesTimeline. The
        // take uses up the flag, so tapping again during the animation does not restart the step.
        if (!layoutRoot || !frame.take(stepReady[i], inBox(layoutRoot->getChildByName(s.target), p))) continue;
        if (s.hint) s.hint->setVisible(false);
        if (pb::Timeline* tl = *s.timeline) tl->play(s.animation, false);
        playEffect(s.sound, s.loop);
        if (!s.thenLooped.empty()) playEffect(s.thenLooped, true);
        frame.run(s.sequence);
    }

    // A category opens its items in the grid; this touch ends here. The
    // decorating ends with the tick: nothing of it answers after that.
    for (int c = 0; c < buttonCount; ++c) {
        // decorating stays set after a choice, so categories can be opened again and a decoration
        // replaced until the tick.
        if (!frame.choose(decorating, inBox(categoryButtons[c], p))) continue;
        frame.click();
        currentCategory = c;
        if (gridNode) gridNode->setVisible(true);
        gridFun();
        if (frame.clickSpark) frame.clickSpark->stopSystem();
        if (frame.moveSpark) frame.moveSpark->stopSystem();
        // The tick appears with the first category opened, so the cake can be finished even if no
        // item was picked. layoutRoot is not null here, since the button that was hit was found
        // under it.
        if (pb::Node* tick = layoutRoot->getChildByName("tick")) tick->setVisible(true);
        return false;
    }

    // An item of the open category flies onto its place on the cake.
    if (gridNode && gridNode->isVisible()) {
        // The item sprites are children of gridNode, so their boxes need the touch in its space
        // rather than p.
        const pb::Vec2 q = gridNode->convertToNodeSpace(world);
        for (int k = 0; k < rowCount; ++k) {
            pb::Sprite* s = gridSprites[currentCategory][0][k];
            if (!s || !s->isVisible() || !frame.choose(decorating, s->getBoundingBox().containsPoint(q))) continue;
            playEffect("sounds/vemo/cupCake/speaking/" + std::to_string(lrand48() % 4) + ".mp3");
            // The open category is both the cheer argument and the index of the target, so an item
            // of category 2 goes to deco2. The item sprite is handed over before gridFunOut hides
            // it.
            updateTexture(currentCategory, categoryPaths[currentCategory] + std::to_string(k) + ".png", s,
                          decoTargets[currentCategory], k);
            gridFunOut();
            break;
        }
    }

    // The tick finishes the cake.
    pb::Node* tick = layoutRoot ? layoutRoot->getChildByName("tick") : nullptr;
    if (tick && frame.choose(decorating, tick->isVisible() && inBox(tick, p))) {
        // Cleared first of all, so no category, item or second tick is accepted while the buttons
        // leave.
        decorating = false;
        tick->setVisible(false);
        if (layoutTimeline) layoutTimeline->play("btnsBack", false);
        frame.complete();
    }
    return true;
}

void GamePlaySceneCupCake::onTouchMoved(pb::Touch* touch, pb::Event*) { frame.touchMoved(frame.toLayer(touch)); }

void GamePlaySceneCupCake::onTouchEnded(pb::Touch*, pb::Event*) { frame.touchEnded(); }
