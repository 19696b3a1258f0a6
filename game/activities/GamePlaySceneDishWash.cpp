/*
 * Runs a washing line, one dish at a time: scrub with the sponge, open the tap, dry with the
 * towel, drag to the basket. When the last dish is in the basket, the rack comes and the dishes
 * are dragged onto it in order, after which finish completes the activity. One basin sprite plays
 * every dish in turn, and nextDish gives it the new picture. Each dish has its own drag records
 * and tap flag, and only the one made ready answers a touch. Progress of rubbing is kept in the
 * opacity of the bubbles and the drops, so both must be reset between dishes.
 */
#include "game/activities/GamePlaySceneDishWash.h"

#include <cstdlib>
#include <string>

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/events/Touch.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"

using namespace activity;

namespace {

const char* kClick = "sounds/selection.mp3";
const char* kItemCome = "sounds/vemo/item-come.mp3";
const char* kVoice = "sounds/vemo/washingDishes/speaking/";
const char* kSfx = "sounds/vemo/washingDishes/";

std::string voice(const std::string& name) { return kVoice + name + ".mp3"; }
std::string sfx(const std::string& name) { return kSfx + name + ".mp3"; }

// A null parent is passed over silently, so one missing node is logged once and not again for
// everything below it.
pb::Node* child(pb::Node* from, const std::string& name) {
    if (!from) return nullptr;
    pb::Node* c = from->getChildByName(name);
    if (!c) pb::log("dishWash: no node '%s' under '%s'", name.c_str(), from->getName().c_str());
    return c;
}

pb::Sprite* sprite(pb::Node* from, const std::string& name) { return dynamic_cast<pb::Sprite*>(child(from, name)); }

// Clamps before the cast, because uint8_t wraps: the rubbing code steps by one, and 0 - 1 would
// otherwise turn a vanished sprite fully opaque at 255.
void setAlpha(pb::Node* n, int v) {
    if (n) n->setOpacity(static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)));
}

void setShown(pb::Node* n, bool v) {
    if (n) n->setVisible(v);
}

// Starts the animation at once. The sequences write activity::play instead, which makes a step to
// be run later.
void play(pb::Timeline* t, const char* name, bool loop) {
    if (t) t->play(name, loop);
}

void hold(pb::Timeline* t) {
    if (t) t->pause();
}

}  // namespace

// Positions inside the basket node, indexed by dish; the rack positions below are in the layout's
// space, because the rack dishes are children of layoutRoot.
const pb::Vec2 GamePlaySceneDishWash::kBasketSlot[kDishes] = {
    {149.77f, 114.71f}, {227.43f, 141.31f}, {198.12f, 214.93f}, {123.7f, 138.96f}, {186.71f, 158.64f},
    {277.77f, 157.67f}, {221.09f, 193.7f},  {127.66f, 174.56f}, {163.87f, 205.79f},
};
const pb::Vec2 GamePlaySceneDishWash::kRackSlot[kDishes] = {
    {842.82f, 352.72f}, {764.08f, 353.42f}, {782.73f, 336.03f}, {747.55f, 209.49f}, {804.66f, 208.51f},
    {859.96f, 209.18f}, {760.67f, 480.87f}, {797.99f, 486.4f},  {833.23f, 483.79f},
};
const pb::Vec2 GamePlaySceneDishWash::kSpongeHome{106.86f, 301.71f};
const pb::Vec2 GamePlaySceneDishWash::kTowelHome{228.12f, 284.02f};
// Rest and exit places of the basin sprite, in the basin's space. The negative x of the second
// takes it out to the left, and the next dish comes in from there.
const pb::Vec2 GamePlaySceneDishWash::kDishRest{292.81f, 81.78f};
const pb::Vec2 GamePlaySceneDishWash::kDishAway{-272.82f, 89.66f};
const pb::Vec2 GamePlaySceneDishWash::kBasketEntry{66.4f, 282.6f};

pb::Scene* GamePlaySceneDishWash::createScene() { return createPhysicsScene<GamePlaySceneDishWash>(); }

GamePlaySceneDishWash* GamePlaySceneDishWash::create(pb::PhysicsWorld* world) {
    return pb::createObject<GamePlaySceneDishWash>(world);
}

void GamePlaySceneDishWash::setPhyWorld(pb::PhysicsWorld* world) { frame.setPhyWorld(world); }

void GamePlaySceneDishWash::onScreenShot(bool succeeded, const std::string& path) {
    frame.onScreenShot(succeeded, path);
}

bool GamePlaySceneDishWash::init(pb::PhysicsWorld* world) {
    if (!loadAd::init()) return false;
    Config cfg;
    cfg.buttons = Buttons::Sprites;
    cfg.homePos = pb::Vec2(42.12f, 571.93f);
    cfg.nextPos = pb::Vec2(42.12f, 488.6f);
    cfg.cameraPos = pb::Vec2(134, 570.29f);
    frame.begin(this, 9, cfg);  // empties the texture cache

    rubCounter = 0;
    for (int d = 0; d < kDishes; ++d) {
        spongeDrag[d] = towelDrag[d] = dishDrag[d] = rackDrag[d] = Drag{};
        tapReady[d] = false;
    }

    setPhyWorld(world);
    frame.registerListeners(bindTouch(this));
    frame.addSoundButton(pb::Vec2(890, 570.29f));
    frame.createParticles(/*apply sparks*/ true, /*click*/ true);

    layoutRoot = frame.loadLayout("dishWash.csb", &layoutTimeline);
    girl1Node = child(layoutRoot, "girl1");
    girl1Timeline = frame.attachTimeline(girl1Node, "girl1ForCupCake.csb");
    boyNode = child(layoutRoot, "boy");
    boyTimeline = frame.attachTimeline(boyNode, "boyForPizza_0.csb");
    carNode = child(layoutRoot, "car");
    carTimeline = frame.attachTimeline(carNode, "car.csb");
    play(carTimeline, "carAni", true);

    frame.createButtonSprites();
    frame.createCamera(CameraKind::CaptureButton);

    basin = child(layoutRoot, "beason");
    basinDish = sprite(basin, "dish0");
    dust = sprite(basinDish, "dust");
    for (int i = 0; i < 4; ++i) bubbles[i] = sprite(basinDish, "b" + std::to_string(i));
    foam = child(basinDish, "Particle");
    drops = sprite(basinDish, "drops");
    sponge = child(layoutRoot, "sponge");
    towel = child(layoutRoot, "towel");
    dishRect = child(layoutRoot, "dishRect");
    tapRect = child(layoutRoot, "nullRect");
    handTap = child(layoutRoot, "handPNul");
    // Saved before the hint is ever shaken, so rinse can put it back exactly where it started.
    if (handTap) handTapHome = handTap->getPosition();
    handToBasket = child(layoutRoot, "handPToBasket");
    handToRack = child(layoutRoot, "handPToRank");
    basket = child(layoutRoot, "basket");
    rack = child(layoutRoot, "rank");
    for (int d = 0; d < kDishes; ++d) {
        basketDish[d] = child(basket, "dish" + std::to_string(d));
        rackDish[d] = child(layoutRoot, std::to_string(d));
    }
    // Every name above is part of the layout; without these the washing line
    // cannot run, so the scene is refused rather than half built.
    if (!basin || !basinDish || !dust || !drops || !sponge || !towel || !dishRect || !tapRect || !basket || !rack)
        return false;
    // These nodes, like those tested above, are used without a null check once the scene runs. The
    // hint hands and the foam are left out of the test because their uses tolerate null.
    for (int d = 0; d < kDishes; ++d)
        if (!basketDish[d] || !rackDish[d]) return false;
    for (auto* b : bubbles)
        if (!b) return false;
    // The records of all dishes point to the same sponge, towel and basin sprite; they are
    // separate so that each dish has its own ready and dragging flags. Only rackDrag has a
    // different node for each dish. A home is given in the space of its item's parent.
    for (int d = 0; d < kDishes; ++d) {
        spongeDrag[d].item = sponge;
        spongeDrag[d].home = kSpongeHome;
        towelDrag[d].item = towel;
        towelDrag[d].home = kTowelHome;
        dishDrag[d].item = basinDish;
        dishDrag[d].home = kDishRest;
        rackDrag[d].item = basketDish[d];
        rackDrag[d].home = kBasketSlot[d];
    }

    // The two children's idle cycle, forever: one step every 3.33 s.
    struct Idle {
        const char* girl;
        const char* boy;
    };
    static const Idle kIdle[4] = {{"breathing", "breathing"}, {"ani1", "ani4"}, {"ani2", "breathing"}, {"ani3", "ani4"}};
    std::vector<Step> cycle;
    for (const Idle& s : kIdle) {
        cycle.push_back(call([this, s] {
            play(girl1Timeline, s.girl, false);
            play(boyTimeline, s.boy, false);
        }));
        cycle.push_back(wait(3.33f));
    }
    runAction(pb::RepeatForever::create(sequence(cycle)));
    return true;
}

void GamePlaySceneDishWash::onEnter() {
    loadAd::onEnter();
    frame.enter(layoutRoot);  // interstitial, layout, buttons, camera, sparks, exit menu
    // Comes after frame.enter, so the sparks are parked in place and emit nothing until they are
    // started again.
    for (pb::ParticleSystem* s : {frame.moveSpark, frame.arriveSpark, frame.clickSpark}) {
        if (!s) continue;
        s->setPosition(480, 320);
        s->stopSystem();
    }
}

void GamePlaySceneDishWash::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    // The sponge becomes ready after 6 s of waits (3 + 1.5 + 1.5), when the first dish has
    // finished its 1 s slide into the basin.
    frame.introduction({
        sound(voice("start")),
        wait(3),
        sound(kItemCome),
        activity::play(layoutTimeline, "itemsCome"),
        wait(1.5f),
        sound(kItemCome),
        call([this] { basinDish->runAction(pb::EaseBackInOut::create(pb::MoveTo::create(1, kDishRest))); }),
        wait(1.5f),
        ready(spongeDrag[0].ready),
        activity::play(layoutTimeline, "spongeAnim", true),
    });
}

// Turns a point of this layer into the space of another node by way of world coordinates. Needed
// before setPosition on a child of the basin or basket, which would otherwise jump away from the
// finger.
pb::Vec2 GamePlaySceneDishWash::into(pb::Node* space, const pb::Vec2& p) const {
    return space->convertToNodeSpace(convertToWorldSpace(p));
}

// The node's box (in its parent's space) holds the layer-space point p.
static bool touched(pb::Node* layer, pb::Node* n, const pb::Vec2& p) {
    if (!n || !n->getParent()) return false;
    pb::Vec2 q = n->getParent()->convertToNodeSpace(layer->convertToWorldSpace(p));
    return n->getBoundingBox().containsPoint(q);
}

// Each box is in its own parent's space, so the result means something only for siblings. The
// sponge, the towel and dishRect are all children of layoutRoot.
static bool overlaps(pb::Node* a, pb::Node* b) {
    return a && b && a->getBoundingBox().intersectsRect(b->getBoundingBox());
}

bool GamePlaySceneDishWash::onTouchBegan(pb::Touch* touch, pb::Event*) {
    pb::Vec2 p;
    switch (frame.touchBegan(touch, p)) {
    case Head::Refused: return false;
    case Head::Left: return true;
    case Head::Continue: break;
    }

    // One thing a touch; a hint for a released tool or dish never plays once
    // it is held again or placed (its turn has changed).
    for (int d = 0; d < kDishes; ++d) {
        if (frame.choose(spongeDrag[d].ready, touched(this, sponge, p)) && spongeDrag[d].pick(true)) {
            hold(layoutTimeline);
            sponge->stopAllActions();  // a slide home still running must not fight the finger
            setShown(foam, true);
            playEffect(voice("soap-on-dishes"));
        }
        // Taking the flag uses it up, so the tap rinses a dish once however often it is touched.
        if (frame.take(tapReady[d], touched(this, tapRect, p))) {
            hold(layoutTimeline);
            rinse(d);
        }
        if (frame.choose(towelDrag[d].ready, touched(this, towel, p)) && towelDrag[d].pick(true)) {
            playEffect(kClick);
            hold(layoutTimeline);
            towel->stopAllActions();
        }
        // The touch is tested against dishRect, not against the sprite, so the place to grab stays
        // the same for dishes of any shape.
        if (frame.choose(dishDrag[d].ready, touched(this, dishRect, p)) && dishDrag[d].pick(true)) {
            playEffect(d == kDishes - 1 ? voice("item-dragged") : sfx("item-dragged"));
            hold(layoutTimeline);
            basinDish->stopAllActions();
        }
    }
    for (int d = 0; d < kDishes; ++d) {
        // Anywhere on the basket picks up the dish whose turn it is; the child need not hit that
        // very dish.
        if (frame.choose(rackDrag[d].ready, touched(this, basket, p)) && rackDrag[d].pick(true)) {
            hold(layoutTimeline);
            basketDish[d]->stopAllActions();
            setAlpha(handToRack, 0);
            playEffect(kClick);
        }
    }
    return true;
}

void GamePlaySceneDishWash::rinse(int d) {
    play(layoutTimeline, "nullW", false);
    if (handTap) {
        // The hint's bounce is started again for every dish: stop the old one
        // where it began so the bounces never add up.
        handTap->stopAllActions();
        handTap->setPosition(handTapHome);
        handTap->setVisible(false);
    }
    // The bubbles fade in the same 3.33 s that the sequence below waits. They must reach 0,
    // because scrub measures the next dish by their opacity.
    for (auto* b : bubbles) b->runAction(pb::FadeTo::create(3.33f, 0));
    playEffect(sfx("shower"), true);
    if (d >= 1) playEffect(voice("tab-open"));
    frame.run({
        wait(3.33f),
        stopEffects(),
        call([this] {
            // dry wears this opacity down, so it is put back to full for every dish before the
            // towel comes.
            setAlpha(drops, 255);
            drops->setVisible(true);
        }),
        activity::play(layoutTimeline, "towelCome", true),
        wait(1),
        ready(towelDrag[d].ready),
        activity::play(layoutTimeline, "towelAnim", true),
    });
}

void GamePlaySceneDishWash::onTouchMoved(pb::Touch* touch, pb::Event*) {
    const pb::Vec2 p = frame.toLayer(touch);
    if (!frame.touchMoved(p)) return;  // the exit panel opened mid-drag
    for (int d = 0; d < kDishes; ++d) {
        if (spongeDrag[d].dragging) scrub(d, p);
        if (towelDrag[d].dragging) dry(d, p);
        if (dishDrag[d].dragging) dragToBasket(d, p);
    }
    for (int d = 0; d < kDishes; ++d)
        if (rackDrag[d].dragging) dragToRack(d, p);
}

// Each move event with the sponge over the dish makes the bubbles one step more opaque and the
// dust one step fainter: after 100 such events a dust opacity of 255 is 155. The event that
// reaches kSoapedOpacity still returns early, and the next one over the dish finishes the step.
void GamePlaySceneDishWash::scrub(int d, const pb::Vec2& p) {
    sponge->setPosition(p);
    if (frame.touchSpark) frame.touchSpark->stopSystem();
    if (!overlaps(sponge, dishRect)) return;
    if (bubbles[0]->getOpacity() < kSoapedOpacity) {
        if (++rubCounter % kRubSoundEvery == 0) playEffect(sfx("sponge"));
        for (auto* b : bubbles) setAlpha(b, b->getOpacity() + 1);
        setAlpha(dust, dust->getOpacity() - 1);
        return;
    }
    // Soaped: the tap is next.
    stopAllEffect();
    // The counter is shared with dry, so it starts again from zero for the towel's sounds.
    rubCounter = 0;
    setShown(foam, false);
    // Ends the drag; if it stayed active, the next move event would run this finishing part again.
    frame.dropped(spongeDrag[d]);
    sponge->runAction(pb::MoveTo::create(0.5f, kSpongeHome));
    if (handTap) {
        shakeNode(handTap, 0, 7, 0.25f);
        handTap->setVisible(true);
    }
    tapReady[d] = true;
}

// Mirrors scrub, but counts down: the drops start at 255 and lose one step per move event over the
// dish until they are below kDryOpacity.
void GamePlaySceneDishWash::dry(int d, const pb::Vec2& p) {
    towel->setPosition(p);
    if (frame.touchSpark) frame.touchSpark->stopSystem();
    if (!overlaps(towel, dishRect)) return;
    if (drops->getOpacity() >= kDryOpacity) {
        if (++rubCounter % kRubSoundEvery == 0) playEffect(sfx("towel"));
        setAlpha(drops, drops->getOpacity() - 1);
        return;
    }
    // Dry: off to the basket.
    stopAllEffect();
    rubCounter = 0;
    frame.dropped(towelDrag[d]);
    // The towel leaves to the left at its current height instead of going home; "towelCome" brings
    // it back in the next rinse.
    towel->runAction(pb::MoveTo::create(0.5f, pb::Vec2(-106.86f, towel->getPositionY())));
    dishDrag[d].ready = true;
    play(layoutTimeline, "indiToBasket", true);
    setAlpha(handToBasket, 255);
}

void GamePlaySceneDishWash::dragToBasket(int d, const pb::Vec2& p) {
    basinDish->setPosition(into(basin, p));
    if (frame.touchSpark) frame.touchSpark->stopSystem();
    // The finger decides, not the outline of the dish: it is placed as soon as the touch point
    // enters the basket.
    if (!touched(this, basket, p)) return;
    playEffect(sfx("pick-plates"));
    setAlpha(handToBasket, 0);
    pb::Node* clean = basketDish[d];
    clean->setVisible(true);
    // The dish in the basket is a separate sprite, which goes by way of the entry point to its
    // slot, 0.5 s for each leg. The basin sprite meanwhile turns transparent and slides out to be
    // used again.
    clean->runAction(pb::Sequence::create(pb::MoveTo::create(0.5f, kBasketEntry),
                                          pb::MoveTo::create(0.5f, kBasketSlot[d]), nullptr));
    frame.dropped(dishDrag[d]);
    setAlpha(basinDish, 0);
    basinDish->runAction(pb::EaseBackInOut::create(pb::MoveTo::create(1, kDishAway)));
    // The sprite is swapped after 1 s, when its way out ends, and the sponge becomes ready 1.5 s
    // later, when the new dish has come to rest. After the last dish the rack comes instead.
    if (d < kDishes - 1) {
        const int next = d + 1;
        frame.run({
            wait(1),
            call([this, next] { nextDish(next); }),
            wait(1.5f),
            ready(spongeDrag[next].ready),
            activity::play(layoutTimeline, "spongeAnim", true),
        });
    } else {
        frame.run({
            wait(1),
            activity::play(layoutTimeline, "rankCome"),
            wait(1.5f),
            sound(voice("placing-plates-on-ri8-position")),
            ready(rackDrag[0].ready),
            activity::play(layoutTimeline, "indiToRank", true),
        });
    }
}

// Called for dish 1 onwards, since dish 0 is already in the layout. The dust is made opaque again
// here, while the bubbles were already faded out by rinse.
void GamePlaySceneDishWash::nextDish(int d) {
    // The previous dish's way out may have a frame left: start from where it ends.
    basinDish->stopAllActions();
    basinDish->setPosition(kDishAway);
    setAlpha(basinDish, 255);
    basinDish->setTexture("dishes/" + std::to_string(d) + ".png");
    const float restY = d == 2 ? 110.78f : kDishRest.y;
    basinDish->runAction(pb::EaseBackInOut::create(pb::MoveTo::create(1, pb::Vec2(kDishRest.x, restY))));
    setAlpha(dust, 255);
    // The dust is a child of the dish sprite, so a shift made for dish 2 would stay with all later
    // ones; dish 3 moves it back by the same 50. A duration of 0 makes it immediate.
    if (d == 2) dust->runAction(pb::MoveBy::create(0, pb::Vec2(0, -50)));
    if (d == 3) dust->runAction(pb::MoveBy::create(0, pb::Vec2(0, 50)));
}

// Works like dragToBasket: the dragged sprite turns transparent and its counterpart on the rack
// slides to its slot. The next dish is ready 1 s later, and its hint hand, hidden since the
// pick-up, is shown again.
void GamePlaySceneDishWash::dragToRack(int d, const pb::Vec2& p) {
    basketDish[d]->setPosition(into(basket, p));
    if (frame.touchSpark) frame.touchSpark->stopSystem();
    if (!touched(this, rack, p)) return;
    playEffect(voice(std::to_string(lrand48() % 5)));
    setAlpha(handToRack, 0);
    rackDish[d]->setVisible(true);
    frame.dropped(rackDrag[d]);
    rackDish[d]->runAction(pb::MoveTo::create(0.5f, kRackSlot[d]));
    setAlpha(basketDish[d], 0);
    if (d < kDishes - 1) {
        const int next = d + 1;
        frame.run({
            wait(1),
            ready(rackDrag[next].ready),
            call([this] { setAlpha(handToRack, 255); }),
            activity::play(layoutTimeline, "indiToRank", true),
        });
    } else {
        // Two seconds leave room for the 0.5 s slide onto the rack before the activity is
        // completed.
        frame.run({wait(2), call([this] { finish(); })});
    }
}

void GamePlaySceneDishWash::finish() {
    pb::log("The End <<endl");
    frame.complete();
}

void GamePlaySceneDishWash::onTouchEnded(pb::Touch*, pb::Event*) {
    frame.touchEnded();
    // Whatever was held slides back; its hint comes again unless the child
    // has already taken it again.
    for (int d = 0; d < kDishes; ++d) {
        // Letting go loses no progress, since the opacities keep it and only dragging is cleared
        // here. The hint is delayed by the same 0.5 s as the slide home, so it starts when the
        // tool is back in place.
        if (spongeDrag[d].dragging) {
            stopAllEffect();
            spongeDrag[d].dragging = false;
            setShown(foam, false);
            spongeDrag[d].moveHome(0.5f);
            frame.hintLater(spongeDrag[d], 0.5f, [this] { play(layoutTimeline, "spongeAnim", true); });
        }
        if (towelDrag[d].dragging) {
            stopAllEffect();
            towelDrag[d].dragging = false;
            towelDrag[d].moveHome(0.5f);
            frame.hintLater(towelDrag[d], 0.5f, [this] { play(layoutTimeline, "towelAnim", true); });
        }
        if (dishDrag[d].dragging) {
            stopAllEffect();
            dishDrag[d].dragging = false;
            dishDrag[d].moveHome(0.5f);
            frame.hintLater(dishDrag[d], 0.5f, [this] { play(layoutTimeline, "indiToBasket", true); });
        }
        if (rackDrag[d].dragging) {
            stopAllEffect();
            rackDrag[d].dragging = false;
            rackDrag[d].moveHome(0.5f);
            // The pick-up made this hand transparent, so its opacity has to be restored along with
            // the animation. The basket's hand stays opaque during a drag and needs no such step.
            frame.hintLater(rackDrag[d], 0.5f, [this] {
                setAlpha(handToRack, 255);
                play(layoutTimeline, "indiToRank", true);
            });
        }
    }
}
