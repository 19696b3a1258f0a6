/*
 * Runs a cooking activity as one long chain in which each step unlocks the next. init loads the
 * layout, finds its nodes and has buildSteps fill the table of tap steps; the introduction then
 * raises the first ready flag. From there a tap plays the step's animation and runs its sequence,
 * whose last entry raises the following flag. The ketchup step hands over to the toppings, which
 * are dragged to the plate and chained in the same way by toppingLanded until completion. The
 * ready flags decide what a touch may do.
 */
#include "game/activities/GamePlayScenePizza.h"

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/events/Touch.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"

using namespace activity;

namespace {

const char* kKnife = "sounds/pizza/knife-sound.mp3";

// Logs and returns null when the name is not found or root is null, so a layout that lacks a node
// still loads; whoever uses the result has to allow for null.
pb::Node* child(pb::Node* root, const std::string& name) {
    pb::Node* n = root ? root->getChildByName(name) : nullptr;
    if (!n) pb::log("pizza: no node '%s' in the layout", name.c_str());
    return n;
}

bool inBox(pb::Node* n, const pb::Vec2& p) { return n && n->getBoundingBox().containsPoint(p); }

}  // namespace

pb::Scene* GamePlayScenePizza::createScene() { return createPhysicsScene<GamePlayScenePizza>(); }

GamePlayScenePizza* GamePlayScenePizza::create(pb::PhysicsWorld* world) {
    return pb::createObject<GamePlayScenePizza>(world);
}

void GamePlayScenePizza::setPhyWorld(pb::PhysicsWorld* world) { frame.setPhyWorld(world); }

void GamePlayScenePizza::onScreenShot(bool succeeded, const std::string& path) {
    frame.onScreenShot(succeeded, path);
}

bool GamePlayScenePizza::init(pb::PhysicsWorld* world) {
    if (!loadAd::init()) return false;
    frame.begin(this, kNumber);  // empties the texture cache

    for (bool& f : stepReady) f = false;
    const pb::Vec2 homes[4] = {{115.77f, 68.57f}, {271.13f, 71.4f}, {425.28f, 71.15f}, {583.49f, 77.1f}};
    const int picks[4] = {2980, 3080, 3190, 3300};
    for (int k = 0; k < 4; ++k) {
        toppings[k] = Drag{};
        // The arrays count from 0 and the layout names from 1: index 0 is "item1", with home
        // (115.77, 68.57) and pick frame 2980.
        itemHome[k] = toppings[k].home = homes[k];
        itemPickFrame[k] = picks[k];
    }
    currentItem = 0;

    setPhyWorld(world);
    frame.registerListeners(bindTouch(this));
    frame.addSoundButton(pb::Vec2(910, 430));
    frame.createParticles();

    layoutRoot = frame.loadLayout("pizzaMaking.csb", &layoutTimeline);
    cast = frame.attachKitchenCast(layoutRoot);

    ovenSpark = dynamic_cast<pb::ParticleSystem*>(child(layoutRoot, "pizzaParticle"));
    if (ovenSpark) ovenSpark->stopSystem();
    frame.findButtons(layoutRoot);
    if (frame.homeButton) frame.homeButton->setLocalZOrder(1);
    plate = child(layoutRoot, "plate1");
    for (int k = 0; k < 4; ++k) items[k] = toppings[k].item = child(layoutRoot, "item" + std::to_string(k + 1));
    buildSteps();

    frame.createCamera(CameraKind::HiddenSprite);
    frame.createHints(false);
    return true;
}

// Only fills the table; no sequence starts before its tap. It must run after loadLayout, because
// it looks up nodes under layoutRoot and hands layoutTimeline to the steps.
void GamePlayScenePizza::buildSteps() {
    // The three arrays are read by one index, in the order of the Tap enum: index 3 is Spoon, with
    // node "spoon", frame 510 and animation "mixAni". A new step needs an entry at the same place
    // in all three; a short list still compiles and leaves a null or 0 at its end.
    static const char* const names[kTapCount] = {"cheese", "milk", "sugar", "spoon", "bowl",
                                                 "roller", "knife", "knife", "knife", "btn1",
                                                 "btn2", "btn3", "ovenBtn", "ovenBtn", "ketchup"};
    static const int frames[kTapCount] = {70, 170, 340, 510, -1, 980, 1200, 1530, 1770, 2060, 2160, 2260, -1, -1, 2750};
    static const char* const animations[kTapCount] = {
        "cheeseMove", "milkMove", "sugarMove", "mixAni", "dropOnBoard", "rollerMove", "cut1", "cut2",
        "cut3", "VegMove1", "VegMove2", "VegMove3", "ovenANi", "ovenDone", "ketchupApply"};
    for (int i = 0; i < kTapCount; ++i) {
        // "knife" serves three steps and "ovenBtn" two, so the node alone doesn't say which step a
        // tap means; the ready flags do.
        taps[i].node = child(layoutRoot, names[i]);
        taps[i].frame = frames[i];
        taps[i].animation = animations[i];
    }
    // The steps before Bowl, OvenOn and OvenOff show the hand just before they ready the next tap,
    // so that tap has to remove it.
    taps[Bowl].hidesHand = taps[Roller].hidesHand = true;
    taps[OvenOn].hidesHand = taps[OvenOff].hidesHand = true;
    taps[OvenOn].machine = taps[OvenOff].machine = true;

    Frame& f = frame;
    pb::Timeline* const& L = layoutTimeline;
    // The callback runs long after buildSteps has returned. f refers to the member frame, which is
    // still there, while file is copied because the parameter is gone by then.
    auto burstWith = [&f](const std::string& file) {
        return call([&f, file] {
            if (f.burst) f.burst->resetSystem();
            f.layer->playEffect(file);
        });
    };
    const pb::Vec2 ovenHand(671, 423);

    taps[Cheese].sequence = {wait(1), done(f), wait(0.5f), play(L, "milkAni", true), ready(stepReady[Milk])};
    // stopEffects ends the pouring sound 3 s after it began; the sugar and knife steps pair the
    // two in the same way. The waits add up to 3.83 s before Sugar can be tapped.
    taps[Milk].sequence = {wait(0.3333f), sound("sounds/pizza/cream-pour.mp3", true), wait(3), stopEffects(),
                           done(f), wait(0.5f), play(L, "sugarAni", true), ready(stepReady[Sugar])};
    taps[Sugar].sequence = {sound("sounds/pizza/salt-pouring.mp3", true), wait(3.3333f), stopEffects(), done(f),
                            wait(0.5f), play(L, "spoonAni", true),
                            sound("sounds/pizza/speaking/mix-ingrediabts.mp3"), ready(stepReady[Spoon])};
    taps[Spoon].sequence = {wait(5.3333f), done(f), wait(1), play(L, "secondScreencme"), wait(1),
                            showHand(f, pb::Vec2(286, 305)), ready(stepReady[Bowl])};
    taps[Bowl].sequence = {wait(3), done(f), wait(0.8f), play(L, "rollerCome"), wait(1),
                           play(L, "rollerAni", true), sound("sounds/pizza/speaking/make-pizza-shape.mp3"),
                           ready(stepReady[Roller])};
    taps[Roller].sequence = {wait(3.3333f), done(f), wait(0.8f), play(L, "knifeScreencome"), wait(1),
                             play(L, "knifeAni1", true), sound("sounds/pizza/speaking/vegetables-cutted.mp3"),
                             ready(stepReady[Cut1])};
    taps[Cut1].sequence = {sound(kKnife, true), wait(6.8333f), stopEffects(), done(f), expression(f), wait(0.8f),
                           play(L, "knifeAni2", true), ready(stepReady[Cut2])};
    taps[Cut2].sequence = {sound(kKnife, true), wait(3.8333f), stopEffects(), done(f), expression(f), wait(0.8f),
                           play(L, "knifeAni3", true), ready(stepReady[Cut3])};
    taps[Cut3].sequence = {sound(kKnife, true), wait(4.3333f), stopEffects(), done(f), expression(f), wait(0.8f),
                           play(L, "knifeGo"), wait(1), play(L, "pixaScreenCome"), wait(1),
                           play(L, "btnAni1", true), ready(stepReady[Btn1])};
    taps[Btn1].sequence = {wait(1), burstWith("sounds/pizza/completion.mp3"), expression(f), wait(0.8f),
                           play(L, "btnAni2", true), ready(stepReady[Btn2])};
    taps[Btn2].sequence = {wait(1), done(f), expression(f), burstWith(kKnife), expression(f), wait(0.8f),
                           play(L, "btnAni3", true), ready(stepReady[Btn3])};
    taps[Btn3].sequence = {wait(1), burstWith(kKnife), expression(f), wait(0.8f), play(L, "pizzaMoveYoOven"),
                           wait(3.333f), showHand(f, ovenHand), ready(stepReady[OvenOn])};
    taps[OvenOn].sequence = {wait(4.3333f), burstWith("sounds/pizza/Microwave Sounds.mp3"), expression(f),
                             wait(0.8f), showHand(f, ovenHand), ready(stepReady[OvenOff])};
    taps[OvenOff].sequence = {wait(1.9f), call([this] {
                                  if (ovenSpark) ovenSpark->resetSystem();
                                  playEffect("sounds/completion.mp3");
                              }),
                              expression(f), wait(2.5f), play(L, "ketchupCome"), wait(1),
                              play(L, "ketchupAni", true), ready(stepReady[Ketchup])};
    // Crosses over from tapping to dragging: the flag raised last belongs to the first topping,
    // not to stepReady.
    taps[Ketchup].sequence = {wait(3.5f), done(f), expression(f), wait(0.8f), play(L, "decorationCome"), wait(1),
                              play(L, "itemAni1", true), ready(toppings[0].ready)};
}

void GamePlayScenePizza::onEnter() {
    loadAd::onEnter();
    frame.enter(layoutRoot);  // interstitial, layout, sparks, hand, exit menu
}

void GamePlayScenePizza::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    // Cheese is readied last, after waits of 4.2 s in all, since an earlier tap would jump the
    // shared timeline while "itemsCome" is still playing.
    frame.introduction({
        wait(3),
        sound("sounds/pizza/speaking/start.mp3"),
        play(cast.carTimeline, "carAni", true),
        call([this] { girlAnimations2(); }),
        play(cast.curtainsTimeline, "curtainAni", true),
        play(layoutTimeline, "itemsCome"),
        wait(1.2f),
        play(layoutTimeline, "cheeseAni", true),
        ready(stepReady[Cheese]),
    });
}

// One round is three waits of 3.33 s, about 10 s, in which girl 1, girl 2 and the boy take turns
// while the others breathe. The boy returns to breathing at the start of the next round.
void GamePlayScenePizza::girlAnimations2() {
    auto* turns = sequence({
        play(cast.girl1Timeline, "ani1"),
        play(cast.girl2Timeline, "breathing", true),
        play(cast.boyTimeline, "breathing", true),
        wait(3.333333f),
        play(cast.girl2Timeline, "ani1"),
        play(cast.girl1Timeline, "breathing", true),
        wait(3.333333f),
        play(cast.boyTimeline, "ani4"),
        play(cast.girl2Timeline, "breathing", true),
        wait(3.333333f),
    });
    runAction(pb::RepeatForever::create(turns));
}

bool GamePlayScenePizza::onTouchBegan(pb::Touch* touch, pb::Event*) {
    pb::Vec2 p;
    switch (frame.touchBegan(touch, p)) {
    case Head::Refused: return false;
    case Head::Left: return true;
    case Head::Continue: break;
    }

    // The tap steps; each fires once, when the previous one has readied it.
    for (int i = 0; i < kTapCount; ++i) {
        TapStep& s = taps[i];
        // A hit doesn't leave the loop, yet one tap can't run two steps: every sequence waits
        // before its last entry raises the next flag, so that flag is still down when the loop
        // reaches it.
        if (!frame.take(stepReady[i], inBox(s.node, p))) continue;
        playEffect(s.machine ? "sounds/pizza/button-machine.mp3" : "sounds/selection.mp3");
        if (s.hidesHand) frame.hideHand();
        if (layoutTimeline) {
            if (s.frame >= 0) layoutTimeline->gotoFrameAndPause(s.frame);
            layoutTimeline->play(s.animation, false);
        }
        frame.run(s.sequence);
    }

    // Picking up a topping ends the handler.
    for (int k = 0; k < 4; ++k) {
        if (!frame.choose(toppings[k].ready, inBox(items[k], p)) || !toppings[k].pick(true)) continue;
        frame.click();
        // Stops the topping's looping pulse, which would otherwise go on while the finger carries
        // it.
        if (layoutTimeline) layoutTimeline->pause();
        frame.showHand(pb::Vec2(434, 458));
        if (layoutTimeline) layoutTimeline->gotoFrameAndPause(itemPickFrame[k]);
        // The move and end handlers get no index, so they find the carried topping through this
        // one.
        currentItem = k;
        return true;
    }
    return true;
}

void GamePlayScenePizza::onTouchMoved(pb::Touch* touch, pb::Event*) {
    const pb::Vec2 p = frame.toLayer(touch);
    if (!frame.touchMoved(p)) return;  // the exit panel opened mid-drag
    const int k = currentItem;
    if (!toppings[k].ready || !toppings[k].dragging || !items[k]) return;
    frame.follow(toppings[k], p);
    // Tested on every move, after the topping has followed the finger, so it lands on touching the
    // plate and needs no release.
    if (toppings[k].boxHits(plate)) toppingLanded(k);
}

// k counts from 0 and the animation names from 1: landing topping 0 plays "itemMove1", then 1.5 s
// later readies toppings[1] and pulses "itemAni2". The last one, k = 3, leads to completion
// instead.
void GamePlayScenePizza::toppingLanded(int k) {
    frame.dropped(toppings[k]);  // flags cleared, hand hidden
    std::vector<Step> steps = {
        burstAgain(frame),
        expression(frame),
        sound("sounds/pizza/decoration.mp3"),
        play(layoutTimeline, "itemMove" + std::to_string(k + 1)),
        sound("sounds/cleaning/dust-bin-items.mp3"),
        wait(1.5f),
    };
    if (k < 3) {
        steps.push_back(sound("sounds/cleaning/speaking/drop2.mp3"));
        steps.push_back(burstAgain(frame));
        steps.push_back(expression(frame));
        steps.push_back(ready(toppings[k + 1].ready));
        steps.push_back(play(layoutTimeline, "itemAni" + std::to_string(k + 2), true));
    } else {
        steps.push_back(burstAgain(frame));
        steps.push_back(expression(frame));
        steps.push_back(wait(1));
        steps.push_back(completion(frame));
    }
    frame.run(steps);
}

void GamePlayScenePizza::onTouchEnded(pb::Touch*, pb::Event*) {
    frame.touchEnded();
    const int k = currentItem;
    // This is also the way out after a landing, where dropped has already cleared the flag; the
    // release must not send that topping home.
    if (!toppings[k].dragging) return;
    // Released away from the plate: home again, the topping stays ready; its
    // pulse comes back only if it is not picked up or placed meanwhile.
    const std::string ani = "itemAni" + std::to_string(k + 1);
    frame.released(toppings[k], [this, ani] {
        if (layoutTimeline) layoutTimeline->play(ani, true);
    });
}
