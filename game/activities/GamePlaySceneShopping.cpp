/*
 * Runs a shopping trip in three stages, each a chain in which finishing one item offers the next.
 * Groceries are dragged from the shelf to the trolley (itemDropped, itemEnd), then each is scanned
 * and tapped on the counter (counterEnd), then money is dragged to the cash spot (coinDropped,
 * coinEnd) until completion. No variable holds the stage: the ready flags in itemDrags, scanReady,
 * counterReady and coinDrags decide what a touch can do. The End methods offer the next item, and
 * after the last one they open the following stage.
 */
#include "game/activities/GamePlaySceneShopping.h"

#include <initializer_list>
#include <string>

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/events/Touch.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"

using namespace activity;

namespace {

constexpr int kNumber = 3;

pb::Node* child(pb::Node* from, const std::string& name) {
    // A null parent gives null without a log line, so the nested lookup of "digit" reports a
    // missing "paymentMachine" once, not twice.
    if (!from) return nullptr;
    pb::Node* c = from->getChildByName(name);
    if (!c) pb::log("shopping: no node '%s' under '%s'", name.c_str(), from->getName().c_str());
    return c;
}

std::string numbered(const char* prefix, int n) { return prefix + std::to_string(n); }

bool inBox(pb::Node* n, const pb::Vec2& p) { return Drag::pointIn(n, p); }

void restart(pb::ParticleSystem* s) {
    if (s) s->resetSystem();
}

}  // namespace

pb::Scene* GamePlaySceneShopping::createScene() { return createPhysicsScene<GamePlaySceneShopping>(); }

GamePlaySceneShopping* GamePlaySceneShopping::create(pb::PhysicsWorld* world) {
    return pb::createObject<GamePlaySceneShopping>(world);
}

void GamePlaySceneShopping::setPhyWorld(pb::PhysicsWorld* world) { frame.setPhyWorld(world); }

void GamePlaySceneShopping::onScreenShot(bool succeeded, const std::string& path) {
    frame.onScreenShot(succeeded, path);
}

bool GamePlaySceneShopping::init(pb::PhysicsWorld* world) {
    if (!loadAd::init()) return false;
    frame.begin(this, kNumber);  // empties the texture cache

    for (int k = 0; k < kItems; ++k) {
        itemDrags[k] = Drag{};
        scanReady[k] = counterReady[k] = false;
    }
    for (int j = 0; j < kCoins; ++j) coinDrags[j] = Drag{};
    currentItem = currentScan = currentCoin = 0;
    const pb::Vec2 homes[kItems] = {{382, 542},        {426, 437},         {117.88f, 537},    {81.15f, 434.65f},
                                    {273.38f, 426.98f}, {375.88f, 350.44f}, {262.78f, 352.6f}, {530.32f, 538.11f},
                                    {80.78f, 331.27f},  {731.35f, 527.71f}};
    // The three coin lists share one index: coin 0, node "money1", has its home at (578.13,
    // 53.63), the hand at (280.82, 427.62) while it is carried, and frame 1030 when it is picked
    // up.
    const pb::Vec2 coinHomes[kCoins] = {{578.13f, 53.63f}, {475.38f, 54.78f}, {372.63f, 55.66f}, {269.88f, 53.98f}};
    const pb::Vec2 handSpots[kCoins] = {{280.82f, 427.62f}, {505, 445}, {377, 420}, {494, 411}};
    const int frames[kCoins] = {1030, 1130, 1230, 1330};
    for (int k = 0; k < kItems; ++k) itemHome[k] = itemDrags[k].home = homes[k];
    for (int j = 0; j < kCoins; ++j) {
        coinHome[j] = coinDrags[j].home = coinHomes[j];
        coinHandSpots[j] = handSpots[j];
        coinFrames[j] = frames[j];
    }

    setPhyWorld(world);
    frame.registerListeners(bindTouch(this));
    frame.addSoundButton(pb::Vec2(790, 50));
    frame.createParticles();

    // No timeline is asked for here. layoutTimeline is set by attachTimeline further down, so code
    // that plays on it belongs after that call.
    layoutRoot = frame.loadLayout("shopping.csb", nullptr);
    shelfStar = dynamic_cast<pb::ParticleSystem*>(child(layoutRoot, "star1"));
    basketStar = dynamic_cast<pb::ParticleSystem*>(child(layoutRoot, "star2"));
    if (shelfStar) shelfStar->stopSystem();
    if (basketStar) {
        basketStar->stopSystem();
        basketStar->setLocalZOrder(5);
    }
    frame.findButtons(layoutRoot);
    if (frame.nextButton) frame.nextButton->setLocalZOrder(1);
    if (frame.homeButton) frame.homeButton->setLocalZOrder(1);
    frame.createCamera(CameraKind::HiddenSprite);  // never shown here: no capture
    girlNode = child(layoutRoot, "girl");
    girlTimeline = frame.attachTimeline(girlNode, "girl2ForShopping.csb");
    layoutTimeline = frame.attachTimeline(layoutRoot, "shopping.csb");
    frame.createHints(true);  // hand, arrow, "indication.csb" with its timeline

    for (int k = 0; k < kItems; ++k) {
        items[k] = itemDrags[k].item = child(layoutRoot, numbered("f", k + 1));
        // Each grocery has two nodes: the "dummy" spot takes the pick-up touch and places the
        // sparkle, while the "f" node is what follows the finger.
        itemSpots[k] = child(layoutRoot, numbered("dummy", k + 1));
    }
    trolley = child(layoutRoot, "trali");
    scanner = child(layoutRoot, "scanner");
    // One sprite stands for every grocery at the counter; counterEnd swaps its texture between
    // items.
    counterItem = dynamic_cast<pb::Sprite*>(child(layoutRoot, "fr1"));
    counterDigit = dynamic_cast<pb::Sprite*>(child(child(layoutRoot, "paymentMachine"), "digit"));
    for (int j = 0; j < kCoins; ++j) coins[j] = coinDrags[j].item = child(layoutRoot, numbered("money", j + 1));
    cashSpot = child(layoutRoot, "moneyDummy");
    return true;
}

void GamePlaySceneShopping::onEnter() {
    loadAd::onEnter();
    frame.enter(layoutRoot);  // interstitial, layout, indicator, sparks, hand, exit menu
}

void GamePlaySceneShopping::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    // The waits add up to 4.73 s, so the first grocery is offered only after the girl has come in.
    // Its hint is "indication3": the hint number is the item's index plus 3, here and in the later
    // steps.
    frame.introduction({
        wait(3.0f),
        sound("sounds/shopping/speaking/start.mp3"),
        play(layoutTimeline, "girlCome"),
        wait(1.3333f),
        call([this] { girlAnimations1(); }),
        wait(0.4f),
        play(frame.indicationTimeline, "indication3", true),
        ready(itemDrags[0].ready),
        call([this] { restart(shelfStar); }),
    });
}

// One round lasts about 8.67 s, 5.33 of breathing and 3.33 of "ani2". The repeat is built from an
// interval action, hence the cast; if that gives null, the loop is simply not started.
void GamePlaySceneShopping::girlAnimations1() {
    auto* idle = sequence({
        play(girlTimeline, "breathing", true),
        wait(5.333333f),
        play(girlTimeline, "ani2"),
        wait(3.333333f),
    });
    if (auto* interval = dynamic_cast<pb::ActionInterval*>(idle)) runAction(pb::RepeatForever::create(interval));
}

// ---------------------------------------------------------------- touches

bool GamePlaySceneShopping::onTouchBegan(pb::Touch* touch, pb::Event*) {
    pb::Vec2 p;
    switch (frame.touchBegan(touch, p)) {
    case Head::Refused: return false;
    case Head::Left: return true;
    case Head::Continue: break;
    }

    // Stage 1: the offered grocery is picked up; nothing else is checked.
    for (int k = 0; k < kItems; ++k) {
        // Picked up on its shelf spot.
        if (!frame.choose(itemDrags[k].ready, inBox(itemSpots[k], p)) || !itemDrags[k].pick(true)) continue;
        frame.click();
        if (layoutTimeline) layoutTimeline->pause();
        if (shelfStar) shelfStar->stopSystem();
        frame.indicatorRest();
        frame.showHand(pb::Vec2(584, 289));
        currentItem = k;
        return true;
    }

    // Stage 2: the scanner, then the item on the counter.
    for (int i = 0; i < kItems; ++i) {
        // A scan raises counterReady[i] only after a wait of 1.5 s, so the tap that starts it
        // can't also count as the tap on the item in the loop below.
        if (!frame.take(scanReady[i], inBox(scanner, p))) continue;
        currentScan = i;
        frame.click();
        if (layoutTimeline) layoutTimeline->pause();
        frame.hideHand();
        if (counterDigit) counterDigit->setTexture("digits/" + std::to_string(i + 1) + ".png");
        frame.run({
            play(layoutTimeline, "scan1"),
            sound("sounds/shopping/press-button.mp3"),
            wait(1.5f),
            showHand(frame, pb::Vec2(221, 322)),
            ready(counterReady[i]),
        });
    }
    for (int i = 0; i < kItems; ++i) {
        if (!frame.take(counterReady[i], inBox(counterItem, p))) continue;
        currentScan = i;
        frame.click();
        if (layoutTimeline) layoutTimeline->pause();
        frame.hideHand();
        frame.run({
            play(layoutTimeline, "fruitMove1"),
            wait(1.0f),
            burstAgain(frame),
            sound("sounds/shopping/item-come.mp3"),
            call([this, i] { counterEnd(i); }),
        });
    }

    // Stage 3: the offered coin or note is picked up.
    for (int j = 0; j < kCoins; ++j) {
        if (!frame.choose(coinDrags[j].ready, inBox(coins[j], p)) || !coinDrags[j].pick(true)) continue;
        frame.click();
        if (layoutTimeline) {
            layoutTimeline->pause();
            // Holds the shared timeline at this coin's frame, 1030 for coin 0, so that its looping
            // "moneyAni" doesn't run on during the drag.
            layoutTimeline->gotoFrameAndPause(coinFrames[j]);
        }
        currentCoin = j;
        frame.showHand(coinHandSpots[j]);
        return true;
    }
    return true;
}

void GamePlaySceneShopping::onTouchMoved(pb::Touch* touch, pb::Event*) {
    const pb::Vec2 p = frame.toLayer(touch);
    if (!frame.touchMoved(p)) return;  // the exit panel opened mid-drag

    const int k = currentItem;
    // In the coin stage the grocery flags are down, so this block is skipped although currentItem
    // still holds the last index. The coin block below is skipped in the same way until coins are
    // offered.
    if (itemDrags[k].ready && itemDrags[k].dragging) {
        frame.follow(itemDrags[k], p);
        // The finger decides, not the item's box: the drop happens as soon as the point is inside
        // the trolley, without a release. dropped clears the flags, so later moves of the same
        // touch leave the item alone.
        if (Drag::pointIn(trolley, p)) itemDropped(k);
    }

    const int j = currentCoin;
    if (coinDrags[j].ready && coinDrags[j].dragging) {
        frame.follow(coinDrags[j], p);
        if (!Drag::pointIn(cashSpot, p)) return;
        coinDropped(j);
    }
}

void GamePlaySceneShopping::onTouchEnded(pb::Touch*, pb::Event*) {
    frame.touchEnded();
    const int k = currentItem;
    // A grocery that reached the trolley has had this flag cleared by dropped, so lifting the
    // finger afterwards doesn't send it back.
    if (itemDrags[k].dragging) {
        // Released off the trolley: back to its shelf place, offered again
        // (unless it is picked up again meanwhile).
        frame.released(itemDrags[k], [this, k] {
            // Resumes the hint the item was first offered with: "indication3" for item 0,
            // "indication4" for item 1, which itemEnd reaches as k + 4 with k = 0.
            if (frame.indicationTimeline) frame.indicationTimeline->play("indication" + std::to_string(k + 3), true);
            restart(shelfStar);
        });
    }
    const int j = currentCoin;
    if (coinDrags[j].dragging)
        frame.released(coinDrags[j], [this, j] {
            if (layoutTimeline) layoutTimeline->play("moneyAni" + std::to_string(j + 1), true);
        });
}

// ---------------------------------------------------------------- steps

void GamePlaySceneShopping::itemDropped(int k) {
    frame.dropped(itemDrags[k]);  // flags cleared, hand hidden
    if (shelfStar) shelfStar->stopSystem();
    frame.run({
        play(layoutTimeline, "itemMove" + std::to_string(k + 1)),
        sound("sounds/shopping/item-dragged-in-basket.mp3"),
        call([this] { restart(shelfStar); }),
        wait(1.5f),
        call([this, k] { itemEnd(k); }),
    });
}

void GamePlaySceneShopping::itemEnd(int k) {
    // The check keeps k + 1 inside the arrays used below; the last grocery has no successor and
    // goes on to the checkout.
    if (k < kItems - 1) {
        playEffect("sounds/cleaning/speaking/drop2.mp3");
        restart(basketStar);
        itemDrags[k + 1].ready = true;
        if (frame.indicationTimeline) frame.indicationTimeline->play("indication" + std::to_string(k + 4), true);
        restart(shelfStar);
        // The position can be copied as it is because both nodes are children of layoutRoot.
        if (shelfStar && itemSpots[k + 1]) shelfStar->setPosition(itemSpots[k + 1]->getPosition());
        return;
    }
    // The trolley is full: on to the checkout. Nothing is left on the shelf to
    // mark, so its sparkle (restarted by the last drop) stops for good.
    if (shelfStar) shelfStar->stopSystem();
    // "tableCome" and "itemCome1" play on the same timeline, so each gets its own second before
    // the next step; scanning opens after waits of 3 s in all.
    frame.run({
        sound("sounds/completion.mp3"),
        call([this] { restart(basketStar); }),
        wait(1.0f),
        play(layoutTimeline, "tableCome"),
        wait(1.0f),
        play(layoutTimeline, "itemCome1"),
        wait(1.0f),
        showHand(frame, pb::Vec2(291, 379)),
        ready(scanReady[0]),
    });
}

// With i = 0 this loads "fruits/2.png", the picture for index 1, before "itemCome1" plays, and
// raises scanReady[1] 1.5 s later. After the last item the waits add up to 4.5 s before the first
// coin can be picked up.
void GamePlaySceneShopping::counterEnd(int i) {
    if (i < kItems - 1) {
        if (counterItem) counterItem->setTexture("fruits/" + std::to_string(i + 2) + ".png");
        frame.run({
            sound("sounds/completion.mp3"),
            play(layoutTimeline, "itemCome1"),
            wait(1.5f),
            showHand(frame, pb::Vec2(291, 379)),
            ready(scanReady[i + 1]),
        });
        return;
    }
    // Everything scanned: the slip, then the paying screen.
    frame.run({
        sound("sounds/completion.mp3"),
        play(layoutTimeline, "slipComeOut"),
        wait(3.0f),
        play(layoutTimeline, "moneyScreenCome"),
        wait(1.5f),
        play(layoutTimeline, "moneyAni1", true),
        ready(coinDrags[0].ready),
    });
}

void GamePlaySceneShopping::coinDropped(int j) {
    frame.dropped(coinDrags[j]);
    frame.run({
        burstAgain(frame),
        expression(frame),
        sound("sounds/sleep/drop-item-in-bin.mp3"),
        play(layoutTimeline, "moneyMove" + std::to_string(j + 1)),
        sound("sounds/cleaning/dust-bin-items.mp3"),
        wait(1.5f),
        call([this, j] { coinEnd(j); }),
    });
}

void GamePlaySceneShopping::coinEnd(int j) {
    // With j = 0 this pulses "moneyAni2" and raises coinDrags[1].ready, as the names count from 1
    // and the array from 0. The last coin offers nothing more and goes on to completion.
    if (j < kCoins - 1) {
        playEffect("sounds/cleaning/speaking/drop2.mp3");
        restart(frame.burst);
        if (layoutTimeline) layoutTimeline->play("moneyAni" + std::to_string(j + 2), true);
        frame.expressionSound();
        coinDrags[j + 1].ready = true;
        return;
    }
    frame.run({
        wait(0.66666f),
        sound("sounds/completion.mp3"),
        burstAgain(frame),
        expression(frame),
        wait(1.0f),
        completion(frame),
    });
}
