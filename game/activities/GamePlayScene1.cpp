/*
 * Plays one touch-driven activity as a chain of steps: remote, phone keys, four shirt pieces,
 * shirt pattern, comb, perfume, heart colour and brush. init finds the layout's nodes and closes
 * every step, and the introduction opens the first one. From then on a finished step queues a
 * timed sequence through frame, and a ready(...) in it opens the next flag. onTouchBegan answers
 * taps and picks tools up, onTouchMoved drags them and detects when the work is done, and
 * onTouchEnded sends an unfinished tool home. The ready and held flags, currentItem and the two
 * stroke counters carry the state between these handlers.
 */
#include "game/activities/GamePlayScene1.h"

#include <initializer_list>
#include <string>

#include "engine/actions/Action.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/events/Touch.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/layout/Timeline.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"

using namespace activity;

namespace {

const char* kClick = "sounds/selection.mp3";
const char* kKeySound = "sounds/level1/press-button.mp3";

// Node under `from` reached by a list of child names; logs the first missing one.
pb::Node* childPath(pb::Node* from, std::initializer_list<const char*> names) {
    pb::Node* n = from;
    for (const char* name : names) {
        // A null start gives null without a log line, so when "girl2" is missing that one lookup
        // is reported and the searches below it stay quiet.
        if (!n) return nullptr;
        pb::Node* c = n->getChildByName(name);
        if (!c) {
            pb::log("level1: no node '%s' under '%s'", name, n->getName().c_str());
            return nullptr;
        }
        n = c;
    }
    return n;
}

pb::Sprite* spritePath(pb::Node* from, std::initializer_list<const char*> names) {
    // A node that exists but is not a sprite also comes back as null, and in that case nothing is
    // logged.
    return dynamic_cast<pb::Sprite*>(childPath(from, names));
}

void setShown(pb::Node* n, bool v) {
    if (n) n->setVisible(v);
}

}  // namespace

pb::Scene* GamePlayScene1::createScene() { return createPhysicsScene<GamePlayScene1>(); }

GamePlayScene1* GamePlayScene1::create(pb::PhysicsWorld* world) { return pb::createObject<GamePlayScene1>(world); }

void GamePlayScene1::setPhyWorld(pb::PhysicsWorld* world) { frame.setPhyWorld(world); }

void GamePlayScene1::onScreenShot(bool succeeded, const std::string& path) { frame.onScreenShot(succeeded, path); }

bool GamePlayScene1::init(pb::PhysicsWorld* world) {
    if (!loadAd::init()) return false;
    Config cfg;
    cfg.homePos = pb::Vec2(900, 340);
    frame.begin(this, 1, cfg);  // empties the texture cache
    pb::log("scene 1");

    // With every step closed, taps on the controls do nothing until the introduction reaches
    // ready(remoteReady).
    remoteReady = twoReady = sevenReady = sixReady = false;
    tickReady = combReady = combHeld = perfumeReady = brushReady = brushHeld = rubSoundOn = false;
    const pb::Vec2 homes[4] = {{347, 62.98f}, {446.08f, 57.31f}, {558.38f, 55.38f}, {692.52f, 47}};
    const int picks[4] = {590, 690, 790, 890};
    for (int k = 0; k < 4; ++k) {
        itemHome[k] = homes[k];
        // The layoutTimeline frame to hold while this piece is dragged: 590 for the first piece,
        // 890 for the fourth.
        itemPickFrame[k] = picks[k];
        pieces[k] = Drag{};
        pieces[k].home = homes[k];
    }
    currentItem = 0;
    shirtsOpen = colorsOpen = false;
    // The opacity counts the strokes up to the threshold; the next one finishes.
    hairRub = Rub{0, kRubThreshold + 1};
    capRub = Rub{0, kRubThreshold + 1};
    pb::log("scene 2");

    setPhyWorld(world);
    frame.registerListeners(bindTouch(this));
    pb::log("scene 3");
    frame.addSoundButton(pb::Vec2(900, 440));
    frame.createParticles();
    pb::log("scene 4");

    layoutRoot = pb::LayoutLoader::createNode("level1.csb");
    // Only a missing layout fails init here; a missing node below it leaves a null pointer and a
    // log line, which is why later code tests many nodes before use.
    if (!layoutRoot) return false;
    frame.layoutRoot = layoutRoot;
    hairSpark = dynamic_cast<pb::ParticleSystem*>(childPath(layoutRoot, {"hairParticle"}));
    if (hairSpark) hairSpark->stopSystem();
    frame.findButtons(layoutRoot);
    pb::log("scene 5");
    frame.createCamera(CameraKind::HiddenSprite);
    pb::log("scene 6");

    girl2Node = childPath(layoutRoot, {"girl2"});
    girl2Timeline = frame.attachTimeline(girl2Node, "girl2ForLevel1_0.csb");
    frontHair = spritePath(girl2Node, {"centreBone", "faceBone", "hairBone", "frontHair"});
    frontHair0 = spritePath(girl2Node, {"centreBone", "faceBone", "hairBone", "frontHair_0"});
    hairBack = spritePath(girl2Node, {"centreBone", "faceBone", "hairBackBone", "hairBack"});
    hairBack0 = spritePath(girl2Node, {"centreBone", "faceBone", "hairBackBone", "hairBack_0"});
    rightHair = spritePath(girl2Node, {"centreBone", "faceBone", "rightHairBone", "rightHair"});
    leftHair = spritePath(girl2Node, {"centreBone", "faceBone", "leftHairBone", "lefthairHair"});
    // Messy hair until the comb is done; the neat hair's back counts the strokes.
    setShown(frontHair, false);
    setShown(frontHair0, true);
    if (hairBack) {
        hairBack->setVisible(false);
        hairBack->setOpacity(0);
    }
    setShown(hairBack0, true);
    setShown(rightHair, false);
    setShown(leftHair, false);
    pb::log("scene 7");

    curtainsNode = childPath(layoutRoot, {"curtains"});
    curtainsTimeline = frame.attachTimeline(curtainsNode, "curtains.csb");
    pb::log("scene 8");
    frame.createHints(true);  // hand, arrow, "indication.csb" with its timeline
    pb::log("scene 9");
    layoutTimeline = frame.attachTimeline(layoutRoot, "level1.csb");
    pb::log("scene 10");

    remote = childPath(layoutRoot, {"remote"});
    phone = childPath(layoutRoot, {"mobie"});
    keyTwo = childPath(phone, {"two"});
    keySeven = childPath(phone, {"seven"});
    keySix = childPath(phone, {"six"});
    setShown(keyTwo, false);
    setShown(keySeven, false);
    setShown(keySix, false);
    tvScreen = childPath(layoutRoot, {"tv", "tv2"});
    for (int k = 0; k < 4; ++k) {
        // The temporary string lives until the end of the full expression, so its c_str() stays
        // valid during the lookup. Index 0 maps to "item1".
        items[k] = childPath(layoutRoot, {("item" + std::to_string(k + 1)).c_str()});
        // Filled in here because pieces was reset before the layout existed.
        pieces[k].item = items[k];
    }
    pb::log("scene 11");
    girlShirt = spritePath(girl2Node, {"centreBone", "shirtBone", "shirt_0"});
    setShown(girlShirt, false);
    tick = childPath(layoutRoot, {"tickBtn"});
    setShown(tick, false);
    chosenShirt = spritePath(layoutRoot, {"selecShirt"});
    setShown(chosenShirt, false);
    for (int i = 0; i < 6; ++i)
        shirtButtons[i] = spritePath(layoutRoot, {("shirt" + std::to_string(i + 1)).c_str()});
    pb::log("scene 12");
    comb = childPath(layoutRoot, {"comb"});
    perfume = childPath(layoutRoot, {"perfume"});
    for (int c = 0; c < 4; ++c)
        colorButtons[c] = childPath(layoutRoot, {("color" + std::to_string(c + 1)).c_str()});
    brush = childPath(layoutRoot, {"brush"});
    capHeart = spritePath(layoutRoot, {"cap", "heart"});
    // The heart starts fully transparent, so a colour chosen from the pots stays unseen until
    // brush strokes raise the opacity in brushMoved.
    if (capHeart) capHeart->setOpacity(0);
    girlCap = childPath(girl2Node, {"centreBone", "faceBone", "capBone"});
    setShown(girlCap, false);
    girlCapHeart = spritePath(girlCap, {"heart"});
    // The bone carries the look: its skins show whenever the bone does.
    setShown(childPath(girlCap, {"cap"}), true);
    setShown(girlCapHeart, true);
    pb::log("scene 13");
    dummyShirt = childPath(layoutRoot, {"dummyShirt"});
    dummyHead = childPath(layoutRoot, {"dummyHead"});
    dummyCap = childPath(layoutRoot, {"dummyCap"});
    pb::log("scene 14");
    return true;
}

void GamePlayScene1::onEnter() {
    loadAd::onEnter();
    pb::log("scene 15");
    frame.enter(layoutRoot);  // interstitial, layout, indicator, sparks, hand, exit menu
    pb::log("scene 16");
    pb::log("scene 17");
}

void GamePlayScene1::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    pb::log("scene 18");
    // The steps run in order, and the waits before ready(remoteReady) add up to 4.2 seconds, so
    // the remote cannot be used before it has arrived. The timelines are read while this list is
    // built, so init must have attached them already.
    frame.introduction({
        wait(3),
        sound("sounds/level1/speaking/start.mp3"),
        play(curtainsTimeline, "curtainAni", true),
        play(girl2Timeline, "breathing", true),
        play(layoutTimeline, "remoteCome"),
        wait(1.2f),
        play(layoutTimeline, "remoteAni", true),
        ready(remoteReady),
    });
    pb::log("scene 19");
}

// A missing node counts as not hit, so a control absent from the layout simply never answers.
static bool inBox(pb::Node* n, const pb::Vec2& p) { return n && n->getBoundingBox().containsPoint(p); }

bool GamePlayScene1::onTouchBegan(pb::Touch* touch, pb::Event*) {
    pb::Vec2 p;
    // touchBegan also fills in p, which all the hit tests below use. Head::Left still claims the
    // touch but keeps it away from the controls.
    switch (frame.touchBegan(touch, p)) {
    case Head::Refused: return false;
    case Head::Left: return true;
    case Head::Continue: break;
    }

    // Each control answers through frame.take / frame.choose: one control a
    // touch, never while a step's action that must not be cut off runs.
    // 1. Remote: the television comes on.
    if (frame.take(remoteReady, inBox(remote, p))) {
        frame.click();
        // Stops the looping "remoteAni" at a fixed frame before "tVOn" starts on the same
        // timeline.
        layoutTimeline->gotoFrameAndPause(70);
        layoutTimeline->play("tVOn", false);
        // The waits before ready(twoReady) total 4.3333 seconds, which lets the television come on
        // and the phone slide in before the first key can be tapped.
        frame.run({
            wait(2.3333f),
            done(frame),
            call([this] { scaleUpDown(tvScreen, 1, 1.1f, 1); }),
            sound("sounds/level1/speaking/when-see-tv.mp3"),
            wait(0.8f),
            play(layoutTimeline, "phoneCome"),
            wait(1.2f),
            showHand(frame, pb::Vec2(721, 293)),
            ready(twoReady),
        });
    }
    // 2-4. The three keys, one tap each, anywhere on the phone.
    if (frame.take(twoReady, inBox(phone, p))) {
        playEffect(kKeySound);
        frame.hideHand();
        setShown(keyTwo, true);
        // sevenReady opens 0.3333 seconds later, not at once. The test for the next key follows in
        // this same handler, so opening it directly could let one tap reach two keys.
        frame.run({wait(0.3333f), showHand(frame, pb::Vec2(660, 142)), ready(sevenReady)});
    }
    if (frame.take(sevenReady, inBox(phone, p))) {
        playEffect(kKeySound);
        frame.hideHand();
        setShown(keySeven, true);
        frame.run({wait(0.3333f), showHand(frame, pb::Vec2(780, 211)), ready(sixReady)});
    }
    if (frame.take(sixReady, inBox(phone, p))) {
        playEffect(kKeySound);
        frame.hideHand();
        setShown(keySix, true);
        // The first piece opens after waits of about 9.97 seconds. The speech and the girl's
        // animation come after ready(pieces[0].ready), so they may still be running while the
        // player is already dragging that piece.
        frame.run({
            wait(0.3333f),
            play(layoutTimeline, "numberDial"),
            wait(3.6666f),
            sound("sounds/popup-come.mp3"),
            sound("sounds/popup.mp3"),
            wait(4.1667f),
            sound(kClick),
            burstAgain(frame),
            wait(0.8f),
            play(layoutTimeline, "shirtDcreenCome"),
            wait(1),
            play(layoutTimeline, "itemAni1", true),
            ready(pieces[0].ready),
            sound("sounds/level1/speaking/appern-making.mp3"),
            play(girl2Timeline, "ani1"),
            sound("sounds/expressions/2.mp3"),
            wait(3.3333f),
            play(girl2Timeline, "breathing", true),
        });
    }
    // 5. Picking up a piece ends the handler.
    for (int k = 0; k < 4; ++k) {
        // The order of the tests matters: pick comes last, so it is tried only on a piece whose
        // step is open and which was really touched. tapTaken skips the pieces when an earlier
        // control has used this touch.
        if (frame.tapTaken() || !frame.choose(pieces[k].ready, inBox(items[k], p)) || !pieces[k].pick(true)) continue;
        frame.click();
        // Ends the looping "itemAni" pulse. Afterwards either pieceDropped plays "itemMove", or
        // onTouchEnded brings the pulse back.
        layoutTimeline->pause();
        frame.showHand(pb::Vec2(568, 426));
        layoutTimeline->gotoFrameAndPause(itemPickFrame[k]);
        // The move and end handlers look at this piece alone, so it must be set before the touch
        // goes on.
        currentItem = k;
        return true;
    }
    // 6. A shirt pattern; the last choice stays on the girl.
    for (int i = 0; i < 6; ++i) {
        // shirtsOpen stays open after a choice, so the player can try several patterns until the
        // tick is tapped.
        if (!frame.choose(shirtsOpen, inBox(shirtButtons[i], p))) continue;
        frame.click();
        // Paired with enableSceneTouch in the sequence below. A path that left the sequence before
        // that call would keep the scene closed to touches.
        disableSceneTouch();
        frame.busyFor(0.4f);  // the flight, even if the exit panel reopens the gate
        // After an earlier choice the tick is still visible. Stopping its pulse and closing
        // tickReady keeps a tap on it from ending the step while the new shirt is in flight.
        if (tick) tick->stopAllActions();
        tickReady = false;
        // The lambdas below take this string by copy, because they run after the handler has
        // returned.
        const std::string image = "shirts/" + std::to_string(i + 1) + ".png";
        chosenShirt->setPosition(p);
        frame.run(
            {
                call([this, image] {
                    chosenShirt->setTexture(image);
                    chosenShirt->setVisible(true);
                    // Flies from the touch point to the girl. The 0.4 seconds must match the wait
                    // below and the busyFor above, so that the girl's texture changes when the
                    // flying shirt lands.
                    chosenShirt->runAction(pb::MoveTo::create(0.4f, pb::Vec2(167, 201)));
                }),
                wait(0.4f),
                call([this] { chosenShirt->setVisible(false); }),
                call([this, image] {
                    if (girlShirt) girlShirt->setTexture(image);
                    setShown(tick, true);
                    enableSceneTouch();
                    scaleUpDown(tick, 0.3f, 1.1f, 1);
                }),
                ready(tickReady),
                done(frame),
                expression(frame),
            },
            chosenShirt);
        break;
    }
    // 7. The tick closes the grid for good and brings the comb; nothing
    // answers until the comb is ready (the grid's exit must not be cut off).
    if (frame.take(tickReady, tick && tick->isVisible() && inBox(tick, p))) {
        frame.click();
        tick->setVisible(false);
        shirtsOpen = false;
        // The waits up to ready(combReady) total 2.6 seconds, covering the grid's exit, the burst
        // and the comb's arrival.
        frame.runBusy({
            play(layoutTimeline, "dressGridGo"),
            wait(1),
            burstAgain(frame),
            sound("sounds/completion.mp3"),
            expression(frame),
            wait(0.6f),
            play(layoutTimeline, "combCome"),
            wait(1),
            play(layoutTimeline, "combAni", true),
            ready(combReady),
        });
    }
    // 8. Comb picked up.
    if (frame.choose(combReady, inBox(comb, p))) {
        frame.click();
        layoutTimeline->pause();
        layoutTimeline->gotoFrameAndPause(1150);
        combHeld = true;
        if (frame.indicationTimeline) frame.indicationTimeline->play("indication1", true);
    }
    // 9. Perfume.
    if (frame.take(perfumeReady, inBox(perfume, p))) {
        frame.click();
        // The perfume sound is started as a loop, so stopEffects after 5.3333 seconds is what ends
        // it.
        frame.run({
            sound("sounds/level1/perfume.mp3", true),
            play(layoutTimeline, "perfumeMove"),
            wait(5.3333f),
            stopEffects(),
            sound("sounds/level1/speaking/perfume.mp3"),
            sound(kClick),
            burstAgain(frame),
            wait(0.8f),
            play(layoutTimeline, "capSreenCome"),
            // The pots answer once the board is in: a pot's "brushCome" would cut it off.
            call([this] { frame.run({wait(frame.length(layoutTimeline, "capSreenCome")), ready(colorsOpen)}); }),
            play(girl2Timeline, "ani2"),
            sound("sounds/expressions/2.mp3"),
            wait(3.3333f),
            play(girl2Timeline, "breathing", true),
        });
    }
    // 10. A colour for the heart; the brush's arrival is not cut off by a
    // second pot.
    for (int c = 0; c < 4; ++c) {
        // The pots stay open until the cap is finished. Changing colour swaps the texture but
        // leaves capRub alone, so strokes already made still count.
        if (!frame.choose(colorsOpen, inBox(colorButtons[c], p))) continue;
        frame.click();
        const std::string image = "hearts/" + std::to_string(c + 1) + ".png";
        frame.runBusy({
            call([this, image] {
                if (capHeart) capHeart->setTexture(image);
                // The girl's own cap gets the same picture, so it matches the painted one when it
                // appears at the end.
                if (girlCapHeart) girlCapHeart->setTexture(image);
            }),
            play(layoutTimeline, "brushCome"),
            wait(1),
            play(layoutTimeline, "brushAni", true),
            ready(brushReady),
        });
    }
    // 11. Brush picked up.
    if (frame.choose(brushReady, inBox(brush, p))) {
        frame.click();
        layoutTimeline->pause();
        layoutTimeline->gotoFrameAndPause(1580);
        brushHeld = true;
        if (frame.indicationTimeline) frame.indicationTimeline->play("indication2", true);
    }
    // The touch is claimed even if it hit no control.
    return true;
}

void GamePlayScene1::onTouchMoved(pb::Touch* touch, pb::Event*) {
    const pb::Vec2 p = frame.toLayer(touch);
    if (!frame.touchMoved(p)) return;  // the exit panel opened mid-drag
    const int k = currentItem;
    if (pieces[k].ready && pieces[k].dragging) {
        frame.follow(pieces[k], p);
        // The drop is judged by the finger's point, not the piece's box, and it happens during the
        // drag without waiting for release.
        if (Drag::pointIn(dummyShirt, p)) pieceDropped(k);
    }
    if (combReady && combHeld) combMoved(p);
    if (brushReady && brushHeld) brushMoved(p);
}

void GamePlayScene1::pieceDropped(int k) {
    frame.dropped(pieces[k]);  // flags cleared, hand hidden
    // Layout names count from 1: piece index 0 plays "itemMove1" and then starts the pulse
    // "itemAni2" for the next one.
    const std::string move = "itemMove" + std::to_string(k + 1);
    std::vector<Step> steps = {
        burstAgain(frame),
        sound("sounds/level1/join-pieces.mp3"),
        play(layoutTimeline, move),
        sound("sounds/cleaning/dust-bin-items.mp3"),
        wait(1.5f),
    };
    // The fourth piece completes the shirt. Its inner sequence waits 2.7667 seconds more, after
    // the 1.5 above, before the pattern grid opens.
    if (k == 3) {
        steps.push_back(call([this] {
            frame.run({
                play(layoutTimeline, "shirtMakingDone"),
                wait(0.6667f),
                call([this] { setShown(girlShirt, true); }),
                sound("sounds/completion.mp3"),
                burstAgain(frame),
                wait(0.6f),
                play(layoutTimeline, "dressGridCome"),
                wait(1.5f),
                ready(shirtsOpen),
            });
        }));
    } else {
        // Here k is at most 2, so next stays within the four pieces. The next piece opens only
        // after the 1.5 second wait for the current one's move.
        const int next = k + 1;
        steps.push_back(sound("sounds/cleaning/speaking/drop2.mp3"));
        steps.push_back(burstAgain(frame));
        steps.push_back(ready(pieces[next].ready));
        steps.push_back(play(layoutTimeline, "itemAni" + std::to_string(next + 1), true));
    }
    frame.run(steps);
}

void GamePlayScene1::combMoved(const pb::Vec2& p) {
    comb->setPosition(p);
    if (frame.touchSpark) frame.touchSpark->stopSystem();
    // Unlike the shirt pieces, the comb counts by its own box overlapping the head's box. Moves
    // elsewhere carry the comb along but add no stroke.
    if (!dummyHead || !comb->getBoundingBox().intersectsRect(dummyHead->getBoundingBox())) return;
    frame.hideHand();
    frame.indicatorRest();
    // Move events come in quick succession; without this flag each one would start another copy of
    // the looping sound. Both finishing and releasing clear it, so that the next rub is heard
    // again.
    if (!rubSoundOn) {
        rubSoundOn = true;
        playEffect("sounds/level1/comb-sound.mp3", true);
    }
    if (hairSpark && !hairSpark->isActive()) hairSpark->resetSystem();
    // While add returns false more strokes are needed, and the count itself becomes the opacity: a
    // count of 40 gives 40 out of 255. Releasing the comb does not reset the count, so the work
    // can be done over several touches.
    if (!hairRub.add()) {
        hairBack->setOpacity(static_cast<uint8_t>(hairRub.count));
        return;
    }
    // The hair is done.
    stopAllEffect();
    rubSoundOn = false;
    setShown(frontHair, true);
    setShown(frontHair0, false);
    setShown(hairBack, true);
    setShown(hairBack0, false);
    setShown(rightHair, true);
    setShown(leftHair, true);
    // Sets full opacity directly, since the stroke count only sets a partial value on the way.
    hairBack->setOpacity(255);
    if (hairSpark) hairSpark->stopSystem();
    frame.doneStep();
    // Clearing both flags makes later moves of this same touch do nothing. It also keeps
    // onTouchEnded from sending the comb home while the sequence below moves it off the screen.
    combReady = combHeld = false;
    // The waits before ready(perfumeReady) total 5.0333 seconds. The comb leaves to the left, x
    // -323.99, and is hidden once its 0.2 second move is over.
    frame.run(
        {
            sound("sounds/level1/speaking/hair-style.mp3"),
            sound("sounds/star-particles-2.mp3"),
            sound("sounds/spa/speaking/rubbing-mask.mp3"),
            call([this] { comb->runAction(pb::MoveTo::create(0.2f, pb::Vec2(-323.99f, 378.25f))); }),
            wait(0.2f),
            hide(comb),
            wait(0.5f),
            play(girl2Timeline, "ani3"),
            sound("sounds/expressions/2.mp3"),
            wait(3.3333f),
            play(girl2Timeline, "breathing", true),
            play(layoutTimeline, "perfumeCome"),
            wait(1),
            play(layoutTimeline, "perumeAni", true),
            ready(perfumeReady),
            sound("sounds/spa/speaking/perfume.mp3"),
        },
        comb);
}

// Follows the same course as combMoved, with the cap in place of the head: the brush's box must
// overlap dummyCap for a move to count.
void GamePlayScene1::brushMoved(const pb::Vec2& p) {
    brush->setPosition(p);
    if (frame.touchSpark) frame.touchSpark->stopSystem();
    if (!dummyCap || !brush->getBoundingBox().intersectsRect(dummyCap->getBoundingBox())) return;
    frame.hideHand();
    frame.indicatorRest();
    if (!rubSoundOn) {
        rubSoundOn = true;
        playEffect("sounds/leve1/pencil.mp3", true);
    }
    if (!capRub.add()) {
        // Each counted stroke makes the chosen heart a little more opaque, starting from the 0 set
        // in init.
        capHeart->setOpacity(static_cast<uint8_t>(capRub.count));
        return;
    }
    // The cap is done; the pots have nothing more to paint.
    colorsOpen = false;
    stopAllEffect();
    rubSoundOn = false;
    capHeart->setOpacity(255);
    frame.doneStep();
    // As with the comb, this must happen before release, or onTouchEnded would start the brush's
    // way home against its exit move.
    brushReady = brushHeld = false;
    // This is the last sequence of the chain: it opens no further flag and ends with
    // completion(frame) after waits of 5.0333 seconds.
    frame.run(
        {
            sound("sounds/star-particles-2.mp3"),
            sound("sounds/spa/speaking/rubbing-mask.mp3"),
            call([this] { brush->runAction(pb::MoveTo::create(0.2f, pb::Vec2(115, 335))); }),
            wait(0.2f),
            hide(brush),
            play(layoutTimeline, "paintingDone"),
            sound("sounds/level1/speaking/cap-done.mp3"),
            wait(1),
            show(girlCap),
            play(girl2Timeline, "ani3"),
            sound("sounds/expressions/2.mp3"),
            wait(3.3333f),
            play(girl2Timeline, "breathing", true),
            wait(0.5f),
            completion(frame),
        },
        brush);
}

void GamePlayScene1::onTouchEnded(pb::Touch*, pb::Event*) {
    frame.touchEnded();
    const int k = currentItem;
    // A piece already dropped on the dummy is no longer dragging, so this branch handles only
    // those let go elsewhere.
    if (pieces[k].dragging) {
        // Released off the dummy: home again, the step stays open. The pulse
        // comes back only if the piece is not picked up again meanwhile.
        const std::string ani = "itemAni" + std::to_string(k + 1);
        frame.released(pieces[k], [this, ani] { layoutTimeline->play(ani, true); });
    }
    // Still set only if the hair is unfinished. combReady and the stroke count are kept, so the
    // next pick-up goes on where this one stopped.
    if (combHeld) {
        stopAllEffect();
        rubSoundOn = combHeld = false;
        if (hairSpark) hairSpark->stopSystem();
        frame.indicatorRest();
        // The move home takes 0.2 seconds and "combAni" starts after 0.4, so the loop does not
        // begin while the comb is still travelling.
        frame.run({call([this] { comb->runAction(pb::MoveTo::create(0.2f, pb::Vec2(563.02f, 134.65f))); }),
                   wait(0.2f), wait(0.2f), play(layoutTimeline, "combAni", true)},
                  comb);
    }
    // The same return for the brush: brushReady and capRub keep their values, and "brushAni"
    // resumes 0.4 seconds after release.
    if (brushHeld) {
        stopAllEffect();
        rubSoundOn = brushHeld = false;
        if (hairSpark) hairSpark->stopSystem();
        frame.indicatorRest();
        frame.run({call([this] { brush->runAction(pb::MoveTo::create(0.2f, pb::Vec2(582.64f, 102.1f))); }),
                   wait(0.2f), wait(0.2f), play(layoutTimeline, "brushAni", true)},
                  brush);
    }
}
