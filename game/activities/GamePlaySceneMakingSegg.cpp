/*
 * Runs a cooking activity in four stages, each a child of one layout with its own timeline:
 * washing, boiling, meat and garnish. A tap or a drop plays an animation and starts a sequence
 * whose last steps open the ready flag of the next item, and the last item of a stage brings in
 * the next stage. onTouchBegan hands taps to washTap, boilTap and meatTap, or picks up one of two
 * dragged items, which onTouchMoved and onTouchEnded then finish. In the garnish stage a category
 * shows a page of gridSprites, a picked picture flies to the plate in updateTexture, and the done
 * button ends it. init must come first, as it finds the nodes and timelines the sequences use.
 */
#include "game/activities/GamePlaySceneMakingSegg.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/layout/Timeline.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/ads/exitMenu.h"
#include "game/scenes/ActivityRegistry.h"

using namespace activity;

namespace {

const char* kClick = "sounds/selection.mp3";

// A null parent gives null without a log line, so a missing stage is reported once and not again
// for each of its items.
pb::Node* child(pb::Node* parent, const std::string& name) {
    if (!parent) return nullptr;
    pb::Node* n = parent->getChildByName(name);
    if (!n) pb::log("spaghetti: no node '%s' under '%s'", name.c_str(), parent->getName().c_str());
    return n;
}

// The point p of `layer`'s space in the space of node's parent.
pb::Vec2 inParent(pb::Node* layer, pb::Node* node, const pb::Vec2& p) {
    // Touches are in the layer's space, while a node's box and position are in its parent's. Stage
    // items sit deep in the layout, so the point goes out to world space and back in. A node
    // directly on the layer, or without a parent, takes p unchanged.
    pb::Node* parent = node->getParent();
    if (!parent || parent == layer) return p;
    return parent->convertToNodeSpace(layer->convertToWorldSpace(p));
}

// Touch test in the node's own parent space; a node scaled to 0 is never hit.
bool hits(pb::Node* layer, pb::Node* node, const pb::Vec2& p) {
    if (!node) return false;
    // The size test refuses a collapsed box whatever containsPoint says of its edge. Visibility is
    // not looked at here; callers that depend on it ask isVisible themselves.
    pb::Rect box = node->getBoundingBox();
    return box.size.width > 0 && box.size.height > 0 && box.containsPoint(inParent(layer, node, p));
}

// Holds the new timeline on frame 0, so the stage waits in its first pose until a sequence plays
// something. Gives null when nothing could be attached.
pb::Timeline* stageTimeline(Frame& frame, pb::Node* node, const char* file) {
    pb::Timeline* tl = frame.attachTimeline(node, file);
    if (tl) tl->gotoFrameAndPause(0);
    return tl;
}

// The item is opened after its looping animation has started, so it can't be tapped before it is
// pointed out. The flag is set long after this returns and must outlive the sequence, as the item
// members do.
std::vector<Step> hint(pb::Timeline* const& tl, const char* animation, bool& flag) {
    return {play(tl, animation, true), ready(flag)};
}

// The next tool comes in, the voice names it, and it waits for its tap.
std::vector<Step> arrive(pb::Timeline* const& tl, const char* come, const char* voice, bool& flag) {
    // Meant for the start of a stage: "itemAni0" is fixed here, so the flag passed in should be
    // that of item 0 on the same timeline.
    std::vector<Step> s{play(tl, come), wait(1), sound(voice)};
    for (Step& h : hint(tl, "itemAni0", flag)) s.push_back(std::move(h));
    return s;
}

// A sound that lasts while the animation pours, then a pause.
std::vector<Step> effectFor(const char* file, bool loop, float seconds, float after) {
    // A looped file needs the stopEffects, since it doesn't end by itself. The steps last 0.5 +
    // seconds + after: the salt, with 3 and 1, takes 4.5 seconds.
    return {wait(0.5f), sound(file, loop), wait(seconds), stopEffects(), wait(after)};
}

// Joins the pieces in the order given. The elements of an initializer_list are const, so the steps
// are copied, not moved.
std::vector<Step> chain(std::initializer_list<std::vector<Step>> pieces) {
    std::vector<Step> all;
    for (const auto& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

// The timeline jumps to `at`, where `animation` starts, and plays it once.
void startAt(pb::Timeline* tl, int at, const char* animation) {
    // Cuts off the looping hint first. The jump has to come before play, because gotoFrameAndPause
    // would halt the animation again.
    tl->pause();
    tl->gotoFrameAndPause(at);
    tl->play(animation, false);
}

}  // namespace

// Where dragReleased puts an item back that missed its target. Both homes are in the space of the
// item's parent, not of the layer.
const pb::Vec2 GamePlaySceneMakingSegg::kWashHome{767.43f, 214.71f};
const pb::Vec2 GamePlaySceneMakingSegg::kBoilHome{726.01f, 245.46f};
// In the grid node's space and shared by each page: row 2 of page 0 and row 2 of page 1 lie on the
// same spot, and visibility alone keeps them apart.
const pb::Vec2 GamePlaySceneMakingSegg::kRowPoints[3] = {{73.53f, 300.39f}, {73.53f, 190.85f}, {73.53f, 81.3f}};

pb::Scene* GamePlaySceneMakingSegg::createScene() { return createPhysicsScene<GamePlaySceneMakingSegg>(); }

GamePlaySceneMakingSegg* GamePlaySceneMakingSegg::create(pb::PhysicsWorld* world) {
    return pb::createObject<GamePlaySceneMakingSegg>(world);
}

void GamePlaySceneMakingSegg::setPhyWorld(pb::PhysicsWorld* world) { frame.setPhyWorld(world); }

// Returns false when the base init or the main layout fails; a missing child is only logged. State
// is reset before the listeners are registered, so no touch can meet what an earlier run left
// behind.
bool GamePlaySceneMakingSegg::init(pb::PhysicsWorld* world) {
    if (!loadAd::init()) return false;
    Config cfg;
    cfg.photoFrame = false;  // no capture here
    frame.begin(this, kNumber, cfg);  // empties the texture cache
    // Fresh items drop old node pointers and any drag in progress; the nodes are looked up again
    // further down.
    for (auto* items : {washItems, boilItems}) {
        for (int i = 0; i < 4; ++i) items[i] = Item{};
    }
    for (auto& it : meatItems) it = Item{};
    for (bool& r : categoryReady) r = false;
    doneReady = gridOpen = false;
    currentCategory = currentPage = 0;

    setPhyWorld(world);
    frame.registerListeners(bindTouch(this));

    layoutRoot = pb::LayoutLoader::createNode("MakingSegg.csb");
    if (!layoutRoot) return false;
    layoutRoot->setAnchorPoint(pb::Vec2(0.5f, 0.5f));
    layoutRoot->setPosition(480, 320);
    addChild(layoutRoot, 0);
    // The layout is loaded here and not by the frame, so the frame has to be given the root by
    // hand, as LoadButton does with the buttons and sparks.
    frame.layoutRoot = layoutRoot;
    layoutTimeline = stageTimeline(frame, layoutRoot, "MakingSegg.csb");

    carNode = child(layoutRoot, "car");
    carTimeline = frame.attachTimeline(carNode, "car.csb");
    if (carTimeline) carTimeline->play("carAni", true);
    curtainsNode = child(layoutRoot, "curtains1");
    curtainsTimeline = frame.attachTimeline(curtainsNode, "curtains1.csb");
    if (curtainsTimeline) curtainsTimeline->play("curtainAni", true);
    girl2Node = child(layoutRoot, "girl2");
    girl2Timeline = stageTimeline(frame, girl2Node, "girl2ForPizza_0.csb");
    boyNode = child(layoutRoot, "boy");
    boyTimeline = frame.attachTimeline(boyNode, "boyForPizza_0.csb");

    washNode = child(layoutRoot, "SeggwashingBg");
    washTimeline = stageTimeline(frame, washNode, "MakingSeggCutting.csb");
    boilNode = child(layoutRoot, "boilingBg");
    boilTimeline = stageTimeline(frame, boilNode, "MakingSeggboiling.csb");
    meatNode = child(layoutRoot, "MeatingBoilBg");
    meatTimeline = stageTimeline(frame, meatNode, "MakingSeggMeat.csb");
    decoNode = child(layoutRoot, "DressupBg");
    decoTimeline = stageTimeline(frame, decoNode, "MakingSeggDressUp.csb");

    // The washing and the meat stage both name their items "item0" and up, so each lookup has to
    // start at its own stage node.
    for (int i = 0; i < 4; ++i) washItems[i].item = child(washNode, "item" + std::to_string(i));
    washBowl = child(washNode, "Bowal");
    for (int i = 0; i < 4; ++i) boilItems[i].item = child(boilNode, "boilitem" + std::to_string(i));
    boilPot = child(boilNode, "stovebowal");
    for (int i = 0; i < 5; ++i) meatItems[i].item = child(meatNode, "item" + std::to_string(i));
    meatPan = child(meatNode, "stovebowal");

    gridNode = child(decoNode, "grid");
    pageButtons[0] = child(gridNode, "gridbtn1");
    pageButtons[1] = child(gridNode, "gridbtn2");
    for (int c = 0; c < 4; ++c) categoryButtons[c] = child(decoNode, "btn" + std::to_string(c));
    pb::Node* plate = child(decoNode, "plate");
    // The index is the category. updateTexture swaps the texture, so these have to be sprites; a
    // node of another type becomes null, and picks of that category then have no flight.
    for (int c = 0; c < 4; ++c)
        decoTargets[c] = dynamic_cast<pb::Sprite*>(child(plate, "Dressupitem" + std::to_string(c)));
    doneButton = child(decoNode, "donebutton");

    for (int c = 0; c < 4; ++c) categoryPaths[c] = "Decoaration/Appleditem" + std::to_string(c + 1) + "/";
    categoryCount = kCategories;
    pageCount = kPages;
    rowCount = kRows;
    // Indices count from 0 and files from 1: c = 2, n = 4 gives
    // "Decoaration/Appleditem3/Small/5.png". The larger picture for the plate has the same number
    // without "Small/".
    auto gridFile = [this](int c, int n) { return categoryPaths[c] + "Small/" + std::to_string(n + 1) + ".png"; };
    // Decoded on worker threads while the sprites are made one by one.
    std::vector<std::string> files;
    // Listed in the order in which the sprites are made below, so that the pictures needed first
    // are asked for first. Without a grid node the list stays empty.
    for (int c = 0; c < categoryCount && gridNode; ++c)
        for (int pg = 0; pg < pageCount; ++pg)
            for (int r = 0; r < rowCount; ++r) files.push_back(gridFile(c, 3 * pg + r));
    pb::TextureCache::getInstance()->prefetch(files);
    for (int c = 0; c < categoryCount && gridNode; ++c) {
        for (int pg = 0; pg < pageCount; ++pg) {
            for (int r = 0; r < rowCount; ++r) {
                // Numbers run on across the pages: page 1, row 2 is n = 5, the file "6.png". The
                // factor 3 stands for the row count, so another kRows means changing it here, in
                // the list above and in onTouchBegan, and adding points to kRowPoints.
                const int n = 3 * pg + r;
                auto* s = pb::Sprite::create(gridFile(c, n));
                // A picture that fails to load is left out and init goes on; code that reads
                // gridSprites tests for null.
                if (!s) continue;
                s->setTag(n);
                s->setPosition(kRowPoints[r]);
                // Sprites of all categories lie on the same three points, so they stay hidden
                // until gridFun shows one page.
                s->setVisible(false);
                gridNode->addChild(s, 2);
                gridSprites[c][pg][r] = s;
            }
        }
    }

    LoadButton();
    return true;
}

// Makes the two buttons, the sound button and the sparks, and passes the pointers on to the frame,
// which works with the same objects. A picture or particle file that can't be loaded leaves its
// pointer null, and the touch code tests for that.
void GamePlaySceneMakingSegg::LoadButton() {
    nextButton = pb::Sprite::create("next.png");
    homeButton = pb::Sprite::create("home.png");
    if (nextButton) {
        nextButton->setPosition(870, 550);
        addChild(nextButton, 1);
    }
    if (homeButton) {
        homeButton->setPosition(40, 550);
        addChild(homeButton, 1);
    }
    frame.homeButton = homeButton;
    frame.nextButton = nextButton;
    addSoundButton(pb::Vec2(140, 550), this);
    arriveSpark = pb::ParticleSystem::create("particles/endScene.plist");
    touchSpark = pb::ParticleSystem::create("particles/tinyExp.plist");
    for (auto [spark, z] : {std::pair{arriveSpark, 5}, std::pair{touchSpark, 6}}) {
        if (!spark) continue;
        spark->setPosition(480, 320);
        // Stopped before it is added, so the first burst seen is the one resetSystem starts.
        spark->stopSystem();
        addChild(spark, z);
    }
    frame.arriveSpark = arriveSpark;
    frame.touchSpark = touchSpark;
    loadInterAd(this, nullptr);
}

void GamePlaySceneMakingSegg::onEnter() {
    loadAd::onEnter();
    // At 100 the menu lies over the sparks at 5 and 6 and over a garnish in flight, which is also
    // at 5.
    if (auto* exitLayer = exitMenu::createExitMenu(nullptr, this)) {
        frame.exitMenuLayer = exitLayer;
        addChild(exitLayer, 100);
    }
}

// The first item answers about 4 seconds after the transition, 3 of waiting and 1 for
// "itemComing". The children's loops are separate actions on the layer, so they go on beside the
// story and don't delay it.
void GamePlaySceneMakingSegg::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    playEffect("sounds/vemoTelak/seggstarstrat.mp3");
    frame.run({
        wait(3),
        play(washTimeline, "itemComing"),
        wait(1),
        play(washTimeline, "itemAni0", true),
        ready(washItems[0].ready),
    });
    // The children take turns: the boy breathes and giggles, the girl jumps,
    // claps and waves.
    if (auto* boyLoop = sequence({
            play(boyTimeline, "breathing", true),
            wait(2.666f),
            play(boyTimeline, "ani4"),
            wait(3.33333f),
        }))
        runAction(pb::RepeatForever::create(boyLoop));
    // A round of the girl lasts 12 seconds and one of the boy about 6 (2.666 + 3.33333); neither
    // loop waits for the other.
    if (auto* girlLoop = sequence({
            play(girl2Timeline, "ani1"),
            wait(4),
            play(girl2Timeline, "ani2"),
            wait(4),
            play(girl2Timeline, "ani3"),
            wait(4),
        }))
        runAction(pb::RepeatForever::create(girlLoop));
}

// endScene.plist runs until stopped: each restart is a short burst.
void GamePlaySceneMakingSegg::sparkle() {
    if (!arriveSpark) return;
    // Drops the stop still pending from an earlier burst, which would otherwise cut this one
    // short.
    arriveSpark->stopAllActions();
    arriveSpark->resetSystem();
    pb::ParticleSystem* spark = arriveSpark;
    // The timer runs on the spark itself, so it can't fire after the node it points to is gone.
    arriveSpark->runAction(pb::Sequence::create(pb::DelayTime::create(1.0),
                                                pb::CallFunc::create([spark] { spark->stopSystem(); }), nullptr));
}

// Every burst is left two seconds on screen before the story goes on.
std::vector<Step> GamePlaySceneMakingSegg::sparkleBeat() {
    // sparkle stops emitting after 1 second; the other second lets the last particles fade.
    return {call([this] { sparkle(); }), wait(2)};
}

void GamePlaySceneMakingSegg::goNext() {
    // Unlike home, the scene's sequences are left running until it is replaced.
    if (!isActivityNumber(kNumber + 1)) return;
    // Before the click, which it would otherwise silence.
    stopAllEffect();
    playEffect(kClick);
    // A second tap during the change must not start it again.
    disableSceneTouch();
    // Before the next scene is made: its initialiser registers its own listeners.
    pb::Director::getInstance()->getEventDispatcher()->removeAllEventListeners();
    if (pb::Scene* next = createActivityScene(kNumber + 1)) runWithInterScene(next);
}

// Leaves the ready flag alone: washTap, boilTap and meatTap clear it for the item they handle.
bool GamePlaySceneMakingSegg::itemTapped(Item& item, const pb::Vec2& p) {
    if (!frame.choose(item.ready, hits(this, item.item, p))) return false;
    playEffect(kClick);
    return true;
}

// Home and next come first and end the touch. After them the stages are tried in story order, then
// done, the categories, the pages and the open grid. Returning false leaves the touch unclaimed,
// so no move or end follows it.
bool GamePlaySceneMakingSegg::onTouchBegan(pb::Touch* touch, pb::Event*) {
    if (!frame.touchStarts()) return false;
    const pb::Vec2 p = frame.toLayer(touch);
    const pb::Vec2 world = touch->getLocation();
    if (frame.touchBlocked) return false;
    if (homeButton && homeButton->isVisible() && hits(this, homeButton, p)) {
        frame.goHome();  // stores 6 under "HandPointerPosition"
        return true;
    }
    if (nextButton && nextButton->isVisible() && hits(this, nextButton, p)) {
        goNext();
        return true;
    }
    // The trail starts whether or not anything is hit. onTouchEnded stops it, and the paths below
    // that return false have to stop it themselves.
    if (touchSpark) {
        touchSpark->setPosition(p);
        touchSpark->resetSystem();
    }

    // Washing: the third item is dragged into the bowl. Boiling: the second
    // one is dragged into the pot.
    if (stageTouched(washItems, 2, washTimeline, 390, &GamePlaySceneMakingSegg::washTap, p)) return true;
    // A plain tap gives false here and the touch goes on to the tests below; only an item picked
    // up for dragging ends it.
    if (stageTouched(boilItems, 1, boilTimeline, 340, &GamePlaySceneMakingSegg::boilTap, p)) return true;
    // Meat.
    for (int i = 0; i < 5; ++i) {
        if (itemTapped(meatItems[i], p)) meatTap(i);
    }

    // Done: the plate is finished, with or without garnish.
    // The garnish ends with it: a later category would bring "done" back.
    if (frame.take(doneReady, doneButton && doneButton->isVisible() && hits(this, doneButton, p))) {
        for (bool& r : categoryReady) r = false;
        gridOpen = false;
        // Ends the looping "ButtonAni" before "ButtonOut" is played.
        decoTimeline->pause();
        decoTimeline->gotoFrameAndPause(130);
        doneButton->setVisible(false);
        decoTimeline->play("ButtonOut", false);
        // Completion comes 3.5 seconds after the tap: 1.5 for "ButtonOut" and 2 for the burst.
        frame.run(chain({{wait(1.5f)}, sparkleBeat(), {completion(frame)}}));
    }

    // A category opens the grid. Such a touch is not claimed, so its end
    // never comes: the trail stops here.
    for (int c = 0; c < 4; ++c) {
        pb::Node* b = categoryButtons[c];
        if (!b || !frame.choose(categoryReady[c], b->isVisible() && hits(this, b, p))) continue;
        // currentPage is not reset, so a category opens on the page that was looked at last.
        currentCategory = c;
        if (gridNode) gridNode->setVisible(true);
        gridFun();
        // After gridFun, which stops the effects when it shows a page and would cut the click off.
        playEffect(kClick);
        gridOpen = true;
        if (touchSpark) touchSpark->stopSystem();
        return false;
    }

    // Pages, only while the grid is on screen: forward, back.
    const bool gridShown = gridNode && gridNode->isVisible();
    // Page buttons and garnishes are children of the grid, so their boxes are compared with the
    // touch in the grid's own space, taken from the world position.
    const pb::Vec2 g = gridNode ? gridNode->convertToNodeSpace(world) : pb::Vec2();
    for (int b = 0; b < 2; ++b) {
        pb::Node* button = pageButtons[b];
        if (!gridShown || !button || !button->isVisible() || frame.tapTaken() ||
            !button->getBoundingBox().containsPoint(g))
            continue;
        // Adding pageCount - 1 steps back without a negative remainder: with three pages, back
        // from page 0 is (0 + 2) % 3 = 2.
        currentPage = (currentPage + (b == 0 ? 1 : pageCount - 1)) % pageCount;
        gridFun();
        if (touchSpark) touchSpark->stopSystem();
        return false;
    }

    // A garnish from the open grid.
    if (gridOpen && gridShown) {
        const int c = currentCategory;
        bool picked = false;
        for (int pg = 0; pg < pageCount && !picked; ++pg) {
            for (int r = 0; r < rowCount && !picked; ++r) {
                // The loop covers each page, but gridFun leaves just the current one visible, so
                // the visibility test settles which page is meant.
                pb::Sprite* s = gridSprites[c][pg][r];
                if (!s || !s->isVisible() || !frame.take(gridOpen, s->getBoundingBox().containsPoint(g))) continue;
                picked = true;
                const int n = 3 * pg + r;
                // n is counted as in init: page 1, row 0 is n = 3 and gives "4.png". The flight
                // starts at p, in the layer's space, not at g.
                updateTexture(c, categoryPaths[c] + std::to_string(n + 1) + ".png", s, decoTargets[c], p);
                // lrand48 is never negative, so the remainder picks one of the files 0.mp3 to
                // 4.mp3.
                playEffect("sounds/DressUpSelection/" + std::to_string(lrand48() % 5) + ".mp3");
            }
        }
    }
    return true;
}

// Taps on a stage's four items; the one at `dragged` is picked up instead,
// which claims the touch (true).
bool GamePlaySceneMakingSegg::stageTouched(Item* items, int dragged, pb::Timeline* tl, int dragFrame,
                                           void (GamePlaySceneMakingSegg::*tap)(int), const pb::Vec2& p) {
    for (int i = 0; i < 4; ++i) {
        if (!itemTapped(items[i], p)) continue;
        // The dragged item doesn't reach the tap method, which is why washTap has no case 2 and
        // boilTap no case 1. Their follow-up is in washDropped and boilDropped.
        if (i == dragged) {
            // Takes the place of the looping hint, which would otherwise go on playing while the
            // finger moves the item.
            startAt(tl, dragFrame, "Empty");
            items[i].pick(true);
            return true;
        }
        (this->*tap)(i);
    }
    return false;
}

// Each case starts its animation at once and leaves the rest to a sequence that opens the next
// item. Item 1 leads to the drag of item 2, and item 3 clears the stage and calls in the boiling.
void GamePlaySceneMakingSegg::washTap(int i) {
    pb::Timeline* W = washTimeline;
    switch (i) {
    case 0:
        startAt(W, 100, "ScissorWorking");
        // The next item opens after 0.5 + 1.5 + 2 = 4 seconds.
        frame.run(chain({effectFor("sounds/vemoTelak/scissor.mp3", false, 1.5f, 2),
                         hint(washTimeline, "itemAni1", washItems[1].ready)}));
        break;
    case 1:
        startAt(W, 270, "SeggOutFromPacket");
        playEffect("sounds/vemoTelak/applysound1.mp3");
        frame.run(chain({{wait(2)}, sparkleBeat(), hint(washTimeline, "itemAni2", washItems[2].ready)}));
        break;
    case 3:
        startAt(W, 580, "WashingSegg");
        // Looped; the stopEffects two seconds into the sequence below ends it.
        playEffect("sounds/vemoTelak/tap.mp3", true);
        frame.run(chain({
            {wait(2), stopEffects(), wait(3), play(washTimeline, "RemoveWashBowal"), wait(2)},
            sparkleBeat(),
            arrive(boilTimeline, "itemCome", "sounds/vemoTelak/boilspeggetiesstr.mp3", boilItems[0].ready),
        }));
        break;
    default: W->pause(); break;
    }
    // Can safely follow the start of the sequence: the flags opened there belong to other items,
    // never to this one.
    washItems[i].ready = false;
}

// Works like washTap. Item 0 leads to the drag of item 1, and item 3 clears the stage and calls in
// the meat.
void GamePlaySceneMakingSegg::boilTap(int i) {
    pb::Timeline* B = boilTimeline;
    switch (i) {
    case 0:
        startAt(B, 120, "WaterDropinBowal");
        frame.run(chain({effectFor("sounds/vemoTelak/pouring-liquid.mp3", true, 2, 2),
                         {play(boilTimeline, "plateCome"), wait(1)},
                         hint(boilTimeline, "Handind", boilItems[1].ready)}));
        break;
    case 2:
        startAt(B, 450, "StoveRun");
        // Looped for the 6 seconds that the sequence waits before stopEffects.
        playEffect("sounds/vemoTelak/boiled.mp3", true);
        frame.run(chain({{wait(6), stopEffects()}, sparkleBeat(), {play(boilTimeline, "SpoonCome"), wait(1)},
                         hint(boilTimeline, "SpoonAni", boilItems[3].ready)}));
        break;
    case 3:
        startAt(B, 740, "SpoonWorking");
        // meatItems[0] answers after about 8.3 seconds: 1.8333 + 2, then 2 for the burst, 1.5 for
        // "Removeitem" and 1 in arrive.
        frame.run(chain({
            {wait(1.8333f), sound("sounds/vemoTelak/applysound1.mp3"), wait(2)},
            sparkleBeat(),
            {play(boilTimeline, "Removeitem"), wait(1.5f)},
            arrive(meatTimeline, "itemCome", "sounds/vemoTelak/chickenfrystr.mp3", meatItems[0].ready),
        }));
        break;
    default: B->pause(); break;
    }
    boilItems[i].ready = false;
}

// Five taps in a row and no drag, so each item has its own case. The last one opens the garnish
// stage.
void GamePlaySceneMakingSegg::meatTap(int i) {
    pb::Timeline* M = meatTimeline;
    const char* salt = "sounds/vemoTelak/salt-pouring.mp3";
    switch (i) {
    case 0:
        startAt(M, 120, "MeatDropinBowal");
        frame.run(chain({{wait(1), sound("sounds/vemoTelak/applysound1.mp3"), wait(1.5f)},
                         hint(meatTimeline, "itemAni1", meatItems[1].ready)}));
        break;
    case 1:
        startAt(M, 260, "saltDrop");
        frame.run(chain({effectFor(salt, true, 3, 1), hint(meatTimeline, "itemAni2", meatItems[2].ready)}));
        break;
    case 2:
        startAt(M, 460, "BlackPaperDrop");
        frame.run(chain({effectFor(salt, true, 3, 1), sparkleBeat(),
                         hint(meatTimeline, "Stoveindi", meatItems[3].ready)}));
        break;
    case 3:
        startAt(M, 650, "StoveRun");
        playEffect("sounds/vemoTelak/boiled.mp3", true);  // until the spoon is tapped
        frame.run(chain({{wait(1.5f), play(meatTimeline, "SpoonCome"), wait(1)},
                         hint(meatTimeline, "SpoonAni", meatItems[4].ready)}));
        break;
    case 4:
        startAt(M, 760, "SpoonWorking");
        // Ends the boiling sound that item 3 left looping; that item's own sequence doesn't stop
        // it.
        stopAllEffect();
        playEffect("sounds/vemoTelak/fry-sound.mp3", true);
        // The done button is shown just before doneReady opens, because onTouchBegan asks for
        // both. The four categories open together with it, so they can be visited in any order.
        frame.run(chain({
            {wait(4), stopEffects(), wait(2), play(meatTimeline, "BoilMeatMoveonPlate"), wait(1),
             sound("sounds/vemoTelak/applysound1.mp3"), wait(1)},
            sparkleBeat(),
            {play(meatTimeline, "Removeitem"), wait(2), play(decoTimeline, "ButtonCome"), wait(1.5f),
             play(decoTimeline, "ButtonAni", true), show(doneButton), ready(doneReady), ready(categoryReady[0]),
             ready(categoryReady[1]), ready(categoryReady[2]), ready(categoryReady[3])},
        }));
        break;
    default: M->pause(); break;
    }
    meatItems[i].ready = false;
}

void GamePlaySceneMakingSegg::onTouchMoved(pb::Touch* touch, pb::Event*) {
    const pb::Vec2 p = frame.toLayer(touch);
    if (!frame.touchMoved(p)) return;  // the exit panel opened mid-drag
    // The drop happens during the move, as soon as the item is over its target, without waiting
    // for the finger to lift. The item not in hand returns false at once.
    if (dragMoved(washItems[2], washBowl, p)) washDropped();
    if (dragMoved(boilItems[1], boilPot, p)) boilDropped();
}

// The item follows the finger; over the target it is dropped (flags cleared)
// and true is returned.
bool GamePlaySceneMakingSegg::dragMoved(Item& item, pb::Node* target, const pb::Vec2& p) {
    if (!item.dragging || !item.item) return false;
    frame.follow(item, inParent(this, item.item, p));
    // Tested after the item has followed the finger, so the position of this very move counts.
    if (!item.boxHits(target)) return false;
    // Hidden because the drop animation played next shows the rest. With the drag flag cleared,
    // the end of the touch finds nothing to send home.
    item.item->setVisible(false);
    frame.dropped(item);
    return true;
}

// Carries on where washTap has no case. washItems[3] opens about 5 seconds after the drop: 1, then
// 2 for the burst and 2 for "SkinCome".
void GamePlaySceneMakingSegg::washDropped() {
    washTimeline->play("SeggDropinBowal", false);
    playEffect("sounds/vemoTelak/applysound3.mp3");
    frame.run(chain({
        {wait(1)},
        sparkleBeat(),
        {play(washTimeline, "SkinCome"), wait(2), sound("sounds/vemoTelak/washspeggetiesstr.mp3")},
        hint(washTimeline, "showerindi", washItems[3].ready),
    }));
}

// The counterpart for the pot: boilItems[2] opens after 1 second and the 2 of the burst.
void GamePlaySceneMakingSegg::boilDropped() {
    boilTimeline->play("SeggDropinBowal", false);
    playEffect("sounds/vemoTelak/applysound2.mp3");
    frame.run(chain({{wait(1)}, sparkleBeat(), hint(boilTimeline, "Stoveindi", boilItems[2].ready)}));
}

// Released short of the target: back to its place, hinted again soon unless
// it is picked up again or placed meanwhile.
void GamePlaySceneMakingSegg::dragReleased(Item& item, const pb::Vec2& home, pb::Timeline* const& tl,
                                           const char* animation) {
    // Called for both items whenever a claimed touch ends, so it must do nothing for one that
    // isn't in hand or has already been dropped.
    if (!item.dragging) return;
    item.dragging = false;
    if (item.item) item.item->setPosition(home);
    const std::string name = animation;
    // Runs half a second later, so the name is copied. tl is captured by reference and must be a
    // member such as washTimeline, not a local of the caller.
    frame.hintLater(item, 0.5f, [&tl, name] {
        if (tl) tl->play(name, true);
    });
}

void GamePlaySceneMakingSegg::onTouchEnded(pb::Touch*, pb::Event*) {
    if (touchSpark) touchSpark->stopSystem();
    // The animations named here are the ones that first offered the items, so a missed drop brings
    // back the same hint.
    dragReleased(washItems[2], kWashHome, washTimeline, "itemAni2");
    dragReleased(boilItems[1], kBoilHome, boilTimeline, "Handind");
}

// Goes over each category and page, so the caller needn't know what was shown before.
void GamePlaySceneMakingSegg::hideGridSprites() {
    for (int c = 0; c < categoryCount; ++c)
        for (int pg = 0; pg < pageCount; ++pg)
            for (int r = 0; r < rowCount; ++r)
                if (gridSprites[c][pg][r]) gridSprites[c][pg][r]->setVisible(false);
}

// Shows the page that currentCategory and currentPage name, so both have to be set first. Hiding
// comes before showing because the pages share their three points. A missing sprite leaves its row
// empty.
void GamePlaySceneMakingSegg::gridFun() {
    hideGridSprites();
    for (int r = 0; r < rowCount; ++r) {
        pb::Sprite* s = gridSprites[currentCategory][currentPage][r];
        if (!s) continue;
        s->setVisible(true);
        stopAllEffect();
    }
}

// Hiding the grid node also shuts the page buttons and garnishes to touch, as onTouchBegan tests
// that the node is visible.
void GamePlaySceneMakingSegg::gridFunOut() {
    hideGridSprites();
    if (gridNode) gridNode->setVisible(false);
}

// Flies a picture from the touch to the target, then puts it on the target itself. Without a
// target nothing happens and the grid stays up. If the picture can't be loaded, the grid has
// already closed and the plate stays as it was.
void GamePlaySceneMakingSegg::updateTexture(int, const std::string& image, pb::Sprite*, pb::Sprite* target,
                                            const pb::Vec2& touch) {
    if (!target) return;
    // The target's position is in its parent's space, so it goes to world space first and then
    // into the layer, where the flying sprite lives.
    pb::Vec2 B = target->getParent() ? target->getParent()->convertToWorldSpace(target->getPosition())
                                     : target->getPosition();
    B = convertToNodeSpace(B);  // the flight happens in the layer
    gridFunOut();
    auto* flying = pb::Sprite::create(image);
    if (!flying) return;
    flying->setPosition(touch);
    flying->setScale(0.5f);
    addChild(flying, 5);
    loadAd* owner = this;
    // The plate changes at the landing, after 0.7 seconds, and the flyer then removes itself.
    // image is captured by copy, because the string the caller passed is gone by that time.
    flying->runAction(pb::Sequence::create(
        pb::EaseCubicActionInOut::create(
            pb::Spawn::create(pb::MoveTo::create(0.7, B), pb::ScaleTo::create(0.7, 0.5f), nullptr)),
        pb::CallFunc::create([owner, image, target] {
            // Each category has one target, so a second garnish from the same category replaces
            // the first.
            target->setTexture(image);
            target->setVisible(true);
            owner->playEffect("sounds/DressUpselection.mp3");
            owner->playEffect("sounds/vemoTelak/Deocration/" + std::to_string(lrand48() % 5) + ".mp3");
        }),
        pb::RemoveSelf::create(true), nullptr));
}
