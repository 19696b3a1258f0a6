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
#include "engine/scene/Director.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/ads/exitMenu.h"
#include "game/scenes/ActivityRegistry.h"

using namespace activity;

namespace {

const char* kClick = "sounds/selection.mp3";

pb::Node* child(pb::Node* parent, const std::string& name) {
    if (!parent) return nullptr;
    pb::Node* n = parent->getChildByName(name);
    if (!n) pb::log("spaghetti: no node '%s' under '%s'", name.c_str(), parent->getName().c_str());
    return n;
}

// The point p of `layer`'s space in the space of node's parent.
pb::Vec2 inParent(pb::Node* layer, pb::Node* node, const pb::Vec2& p) {
    pb::Node* parent = node->getParent();
    if (!parent || parent == layer) return p;
    return parent->convertToNodeSpace(layer->convertToWorldSpace(p));
}

// Touch test in the node's own parent space; a node scaled to 0 is never hit.
bool hits(pb::Node* layer, pb::Node* node, const pb::Vec2& p) {
    if (!node) return false;
    pb::Rect box = node->getBoundingBox();
    return box.size.width > 0 && box.size.height > 0 && box.containsPoint(inParent(layer, node, p));
}

pb::Timeline* stageTimeline(Frame& frame, pb::Node* node, const char* file) {
    pb::Timeline* tl = frame.attachTimeline(node, file);
    if (tl) tl->gotoFrameAndPause(0);
    return tl;
}

}  // namespace

const pb::Vec2 GamePlaySceneMakingSegg::kWashHome{767.43f, 214.71f};
const pb::Vec2 GamePlaySceneMakingSegg::kBoilHome{726.01f, 245.46f};
const pb::Vec2 GamePlaySceneMakingSegg::kRowPoints[3] = {{73.53f, 300.39f}, {73.53f, 190.85f}, {73.53f, 81.3f}};

pb::Scene* GamePlaySceneMakingSegg::createScene() { return createPhysicsScene<GamePlaySceneMakingSegg>(); }

GamePlaySceneMakingSegg* GamePlaySceneMakingSegg::create(pb::PhysicsWorld* world) {
    return pb::createObject<GamePlaySceneMakingSegg>(world);
}

void GamePlaySceneMakingSegg::setPhyWorld(pb::PhysicsWorld* world) { frame.setPhyWorld(world); }

bool GamePlaySceneMakingSegg::init(pb::PhysicsWorld* world) {
    if (!loadAd::init()) return false;
    frame.begin(this, kNumber);  // empties the texture cache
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

    for (int i = 0; i < 4; ++i) washItems[i].node = child(washNode, "item" + std::to_string(i));
    washBowl = child(washNode, "Bowal");
    for (int i = 0; i < 4; ++i) boilItems[i].node = child(boilNode, "boilitem" + std::to_string(i));
    boilPot = child(boilNode, "stovebowal");
    for (int i = 0; i < 5; ++i) meatItems[i].node = child(meatNode, "item" + std::to_string(i));
    meatPan = child(meatNode, "stovebowal");

    gridNode = child(decoNode, "grid");
    pageButtons[0] = child(gridNode, "gridbtn1");
    pageButtons[1] = child(gridNode, "gridbtn2");
    for (int c = 0; c < 4; ++c) categoryButtons[c] = child(decoNode, "btn" + std::to_string(c));
    pb::Node* plate = child(decoNode, "plate");
    for (int c = 0; c < 4; ++c)
        decoTargets[c] = dynamic_cast<pb::Sprite*>(child(plate, "Dressupitem" + std::to_string(c)));
    doneButton = child(decoNode, "donebutton");

    for (int c = 0; c < 4; ++c) categoryPaths[c] = "Decoaration/Appleditem" + std::to_string(c + 1) + "/";
    categoryCount = kCategories;
    pageCount = kPages;
    rowCount = kRows;
    for (int c = 0; c < categoryCount && gridNode; ++c) {
        for (int pg = 0; pg < pageCount; ++pg) {
            for (int r = 0; r < rowCount; ++r) {
                const int n = 3 * pg + r;
                auto* s = pb::Sprite::create(categoryPaths[c] + "Small/" + std::to_string(n + 1) + ".png");
                if (!s) continue;
                s->setTag(n);
                s->setPosition(kRowPoints[r]);
                s->setVisible(false);
                gridNode->addChild(s, 2);
                gridSprites[c][pg][r] = s;
            }
        }
    }

    LoadButton();
    return true;
}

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
        spark->stopSystem();
        addChild(spark, z);
    }
    frame.arriveSpark = arriveSpark;
    frame.touchSpark = touchSpark;
    loadInterAd(this, nullptr);
}

void GamePlaySceneMakingSegg::onEnter() {
    loadAd::onEnter();
    if (auto* exitLayer = exitMenu::createExitMenu(nullptr, this)) {
        frame.exitMenuLayer = exitLayer;
        addChild(exitLayer, 100);
    }
}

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
    arriveSpark->stopAllActions();
    arriveSpark->resetSystem();
    pb::ParticleSystem* spark = arriveSpark;
    arriveSpark->runAction(pb::Sequence::create(pb::DelayTime::create(1.0),
                                                pb::CallFunc::create([spark] { spark->stopSystem(); }), nullptr));
}

Step GamePlaySceneMakingSegg::sparkleStep() {
    return call([this] { sparkle(); });
}

void GamePlaySceneMakingSegg::goNext() {
    // Unlike home, the scene's sequences are left running until it is replaced.
    if (!isActivityNumber(kNumber + 1)) return;
    stopAllEffect();
    playEffect(kClick);
    disableSceneTouch();
    // Before the next scene is made: its initialiser registers its own listeners.
    pb::Director::getInstance()->getEventDispatcher()->removeAllEventListeners();
    if (pb::Scene* next = createActivityScene(kNumber + 1)) runWithInterScene(next);
}

bool GamePlaySceneMakingSegg::itemTapped(Item& item, const pb::Vec2& p) {
    if (!item.ready || !hits(this, item.node, p)) return false;
    playEffect(kClick);
    return true;
}

bool GamePlaySceneMakingSegg::onTouchBegan(pb::Touch* touch, pb::Event*) {
    if (!isSceneTouchEnable()) return false;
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
    if (touchSpark) {
        touchSpark->setPosition(p);
        touchSpark->resetSystem();
    }

    // Washing.
    for (int i = 0; i < 4; ++i) {
        if (!itemTapped(washItems[i], p)) continue;
        if (i == 2) {
            washTimeline->pause();
            washTimeline->gotoFrameAndPause(390);
            washTimeline->play("Empty", false);
            washItems[2].dragging = true;
            return true;
        }
        washTap(i);
    }
    // Boiling.
    for (int i = 0; i < 4; ++i) {
        if (!itemTapped(boilItems[i], p)) continue;
        if (i == 1) {
            boilTimeline->pause();
            boilTimeline->gotoFrameAndPause(340);
            boilTimeline->play("Empty", false);
            boilItems[1].dragging = true;
            return true;
        }
        boilTap(i);
    }
    // Meat.
    for (int i = 0; i < 5; ++i) {
        if (itemTapped(meatItems[i], p)) meatTap(i);
    }

    // Done: the plate is finished, with or without garnish.
    if (doneReady && doneButton && doneButton->isVisible() && hits(this, doneButton, p)) {
        decoTimeline->pause();
        decoTimeline->gotoFrameAndPause(130);
        doneButton->setVisible(false);
        decoTimeline->play("ButtonOut", false);
        frame.run({
            wait(1.5f),
            sparkleStep(),
            wait(2),
            completion(frame),
        });
        doneReady = false;
    }

    // A category opens the grid. Such a touch is not claimed, so its end
    // never comes: the trail stops here.
    for (int c = 0; c < 4; ++c) {
        pb::Node* b = categoryButtons[c];
        if (!categoryReady[c] || !b || !b->isVisible() || !hits(this, b, p)) continue;
        currentCategory = c;
        if (gridNode) gridNode->setVisible(true);
        gridFun();
        playEffect(kClick);
        gridOpen = true;
        if (touchSpark) touchSpark->stopSystem();
        return false;
    }

    // Pages, only while the grid is on screen.
    const bool gridShown = gridNode && gridNode->isVisible();
    const pb::Vec2 g = gridNode ? gridNode->convertToNodeSpace(world) : pb::Vec2();
    auto pageHit = [&](pb::Node* b) {
        return gridShown && b && b->isVisible() && b->getBoundingBox().containsPoint(g);
    };
    if (pageHit(pageButtons[0])) {
        currentPage = (currentPage + 1) % pageCount;
        gridFun();
        if (touchSpark) touchSpark->stopSystem();
        return false;
    }
    if (pageHit(pageButtons[1])) {
        currentPage = currentPage - 1 < 0 ? pageCount - 1 : currentPage - 1;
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
                pb::Sprite* s = gridSprites[c][pg][r];
                if (!s || !s->isVisible() || !s->getBoundingBox().containsPoint(g)) continue;
                picked = true;
                gridOpen = false;
                const int n = 3 * pg + r;
                updateTexture(c, categoryPaths[c] + std::to_string(n + 1) + ".png", s, decoTargets[c], p);
                playEffect("sounds/DressUpSelection/" + std::to_string(lrand48() % 5) + ".mp3");
            }
        }
    }
    return true;
}

void GamePlaySceneMakingSegg::washTap(int i) {
    Item& item = washItems[i];
    pb::Timeline* W = washTimeline;
    W->pause();
    switch (i) {
    case 0:
        W->gotoFrameAndPause(100);
        W->play("ScissorWorking", false);
        frame.run({
            wait(0.5f),
            sound("sounds/vemoTelak/scissor.mp3"),
            wait(1.5f),
            stopEffects(),
            wait(2),
            play(washTimeline, "itemAni1", true),
            ready(washItems[1].ready),
        });
        break;
    case 1:
        W->gotoFrameAndPause(270);
        W->play("SeggOutFromPacket", false);
        playEffect("sounds/vemoTelak/applysound1.mp3");
        frame.run({
            wait(2),
            sparkleStep(),
            wait(2),
            play(washTimeline, "itemAni2", true),
            ready(washItems[2].ready),
        });
        break;
    case 3:
        W->gotoFrameAndPause(580);
        W->play("WashingSegg", false);
        playEffect("sounds/vemoTelak/tap.mp3", true);
        frame.run({
            wait(2),
            stopEffects(),
            wait(3),
            play(washTimeline, "RemoveWashBowal"),
            wait(2),
            sparkleStep(),
            wait(2),
            play(boilTimeline, "itemCome"),
            wait(1),
            sound("sounds/vemoTelak/boilspeggetiesstr.mp3"),
            play(boilTimeline, "itemAni0", true),
            ready(boilItems[0].ready),
        });
        break;
    default: break;
    }
    item.ready = false;
}

void GamePlaySceneMakingSegg::boilTap(int i) {
    Item& item = boilItems[i];
    pb::Timeline* B = boilTimeline;
    B->pause();
    switch (i) {
    case 0:
        B->gotoFrameAndPause(120);
        B->play("WaterDropinBowal", false);
        frame.run({
            wait(0.5f),
            sound("sounds/vemoTelak/pouring-liquid.mp3", true),
            wait(2),
            stopEffects(),
            wait(2),
            play(boilTimeline, "plateCome"),
            wait(1),
            play(boilTimeline, "Handind", true),
            ready(boilItems[1].ready),
        });
        break;
    case 2:
        B->gotoFrameAndPause(450);
        B->play("StoveRun", false);
        playEffect("sounds/vemoTelak/boiled.mp3", true);
        frame.run({
            wait(6),
            stopEffects(),
            sparkleStep(),
            wait(2),
            play(boilTimeline, "SpoonCome"),
            wait(1),
            play(boilTimeline, "SpoonAni", true),
            ready(boilItems[3].ready),
        });
        break;
    case 3:
        B->gotoFrameAndPause(740);
        B->play("SpoonWorking", false);
        frame.run({
            wait(1.8333f),
            sound("sounds/vemoTelak/applysound1.mp3"),
            wait(2),
            sparkleStep(),
            wait(2),
            play(boilTimeline, "Removeitem"),
            wait(1.5f),
            play(meatTimeline, "itemCome"),
            wait(1),
            sound("sounds/vemoTelak/chickenfrystr.mp3"),
            play(meatTimeline, "itemAni0", true),
            ready(meatItems[0].ready),
        });
        break;
    default: break;
    }
    item.ready = false;
}

void GamePlaySceneMakingSegg::meatTap(int i) {
    Item& item = meatItems[i];
    pb::Timeline* M = meatTimeline;
    M->pause();
    switch (i) {
    case 0:
        M->gotoFrameAndPause(120);
        M->play("MeatDropinBowal", false);
        frame.run({
            wait(1),
            sound("sounds/vemoTelak/applysound1.mp3"),
            wait(1.5f),
            play(meatTimeline, "itemAni1", true),
            ready(meatItems[1].ready),
        });
        break;
    case 1:
        M->gotoFrameAndPause(260);
        M->play("saltDrop", false);
        frame.run({
            wait(0.5f),
            sound("sounds/vemoTelak/salt-pouring.mp3", true),
            wait(3),
            stopEffects(),
            wait(1),
            play(meatTimeline, "itemAni2", true),
            ready(meatItems[2].ready),
        });
        break;
    case 2:
        M->gotoFrameAndPause(460);
        M->play("BlackPaperDrop", false);
        frame.run({
            wait(0.5f),
            sound("sounds/vemoTelak/salt-pouring.mp3", true),
            wait(3),
            stopEffects(),
            wait(1),
            sparkleStep(),
            wait(2),
            play(meatTimeline, "Stoveindi", true),
            ready(meatItems[3].ready),
        });
        break;
    case 3:
        M->gotoFrameAndPause(650);
        M->play("StoveRun", false);
        playEffect("sounds/vemoTelak/boiled.mp3", true);  // until the spoon is tapped
        frame.run({
            wait(1.5f),
            play(meatTimeline, "SpoonCome"),
            wait(1),
            play(meatTimeline, "SpoonAni", true),
            ready(meatItems[4].ready),
        });
        break;
    case 4:
        M->gotoFrameAndPause(760);
        M->play("SpoonWorking", false);
        stopAllEffect();
        playEffect("sounds/vemoTelak/fry-sound.mp3", true);
        frame.run({
            wait(4),
            stopEffects(),
            wait(2),
            play(meatTimeline, "BoilMeatMoveonPlate"),
            wait(1),
            sound("sounds/vemoTelak/applysound1.mp3"),
            wait(1),
            sparkleStep(),
            wait(2),
            play(meatTimeline, "Removeitem"),
            wait(2),
            play(decoTimeline, "ButtonCome"),
            wait(1.5f),
            play(decoTimeline, "ButtonAni", true),
            show(doneButton),
            ready(doneReady),
            ready(categoryReady[0]),
            ready(categoryReady[1]),
            ready(categoryReady[2]),
            ready(categoryReady[3]),
        });
        break;
    default: break;
    }
    item.ready = false;
}

void GamePlaySceneMakingSegg::onTouchMoved(pb::Touch* touch, pb::Event*) {
    const pb::Vec2 p = frame.toLayer(touch);
    if (touchSpark) touchSpark->setPosition(p);
    if (washItems[2].dragging) {
        dragMoved(washItems[2], washBowl, p);
        if (!washItems[2].dragging) washDropped();
    }
    if (boilItems[1].dragging) {
        dragMoved(boilItems[1], boilPot, p);
        if (!boilItems[1].dragging) boilDropped();
    }
}

// The item follows the finger; over the target it is dropped (flags cleared).
void GamePlaySceneMakingSegg::dragMoved(Item& item, pb::Node* target, const pb::Vec2& p) {
    if (!item.node) return;
    item.node->setPosition(inParent(this, item.node, p));
    if (touchSpark) touchSpark->stopSystem();
    if (!target || !item.node->getBoundingBox().intersectsRect(target->getBoundingBox())) return;
    item.node->setVisible(false);
    item.ready = item.dragging = false;
}

void GamePlaySceneMakingSegg::washDropped() {
    washTimeline->play("SeggDropinBowal", false);
    playEffect("sounds/vemoTelak/applysound3.mp3");
    frame.run({
        wait(1),
        sparkleStep(),
        wait(2),
        play(washTimeline, "SkinCome"),
        wait(2),
        sound("sounds/vemoTelak/washspeggetiesstr.mp3"),
        play(washTimeline, "showerindi", true),
        ready(washItems[3].ready),
    });
}

void GamePlaySceneMakingSegg::boilDropped() {
    boilTimeline->play("SeggDropinBowal", false);
    playEffect("sounds/vemoTelak/applysound2.mp3");
    frame.run({
        wait(1),
        sparkleStep(),
        wait(2),
        play(boilTimeline, "Stoveindi", true),
        ready(boilItems[2].ready),
    });
}

void GamePlaySceneMakingSegg::onTouchEnded(pb::Touch*, pb::Event*) {
    if (touchSpark) touchSpark->stopSystem();
    // Released short of the target: back to its place, hinted again soon.
    if (washItems[2].dragging) {
        washItems[2].dragging = false;
        if (washItems[2].node) washItems[2].node->setPosition(kWashHome);
        frame.run({wait(0.5f), play(washTimeline, "itemAni2", true)});
    }
    if (boilItems[1].dragging) {
        boilItems[1].dragging = false;
        if (boilItems[1].node) boilItems[1].node->setPosition(kBoilHome);
        frame.run({wait(0.5f), play(boilTimeline, "Handind", true)});
    }
}

void GamePlaySceneMakingSegg::gridFun() {
    for (int c = 0; c < categoryCount; ++c)
        for (int pg = 0; pg < pageCount; ++pg)
            for (int r = 0; r < rowCount; ++r)
                if (gridSprites[c][pg][r]) gridSprites[c][pg][r]->setVisible(false);
    for (int r = 0; r < rowCount; ++r) {
        pb::Sprite* s = gridSprites[currentCategory][currentPage][r];
        if (!s) continue;
        s->setVisible(true);
        stopAllEffect();
    }
}

void GamePlaySceneMakingSegg::gridFunOut() {
    for (int c = 0; c < categoryCount; ++c)
        for (int pg = 0; pg < pageCount; ++pg)
            for (int r = 0; r < rowCount; ++r)
                if (gridSprites[c][pg][r]) gridSprites[c][pg][r]->setVisible(false);
    if (gridNode) gridNode->setVisible(false);
}

void GamePlaySceneMakingSegg::updateTexture(int, const std::string& image, pb::Sprite*, pb::Sprite* target,
                                            const pb::Vec2& touch) {
    if (!target) return;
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
    flying->runAction(pb::Sequence::create(
        pb::EaseCubicActionInOut::create(
            pb::Spawn::create(pb::MoveTo::create(0.7, B), pb::ScaleTo::create(0.7, 0.5f), nullptr)),
        pb::CallFunc::create([owner, image, target] {
            target->setTexture(image);
            target->setVisible(true);
            owner->playEffect("sounds/DressUpselection.mp3");
            owner->playEffect("sounds/vemoTelak/Deocration/" + std::to_string(lrand48() % 5) + ".mp3");
        }),
        pb::RemoveSelf::create(true), nullptr));
}
