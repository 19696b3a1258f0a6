/*
 * Runs a bedtime activity as a chain of timed steps, each unlocked by the one before. A touch is
 * tested against the objects in play, and a hit starts a step list on the frame whose last entries
 * raise the ready flag for the next object. Brushing is the exception: the brush is dragged, and
 * moves over its target are counted until the dirt has faded. The lamp ends the chain by opening
 * the reward popup, whose camera button leads to a screenshot and then the snapshot scene. init
 * has to fill the node and timeline pointers first, since the touch handlers use layoutTimeline
 * unchecked.
 */
#include "game/activities/GamePlaySceneSleep.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"
#include "engine/layout/Timeline.h"
#include "engine/renderer/Capture.h"
#include "engine/scene/Director.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/scenes/GamePlaySceneSnapShot.h"
#include "game/scenes/LevelUp.h"

using namespace activity;

namespace {

// Walks down one child name at a time and stops at the first one that is missing. A null start
// returns null without a log line, so when girl1 is absent the log names girl1 once and the
// lookups below it stay quiet. Callers must expect null.
pb::Node* childPath(pb::Node* from, std::initializer_list<const char*> names) {
    pb::Node* n = from;
    for (const char* name : names) {
        if (!n) return nullptr;
        pb::Node* c = n->getChildByName(name);
        if (!c) {
            pb::log("sleep: no node '%s' under '%s'", name, n->getName().c_str());
            return nullptr;
        }
        n = c;
    }
    return n;
}

// Looks up a direct child of root and stops it at once, so it emits nothing until a later step
// calls resetSystem. A missing node, or one that is not a particle system, gives null, which is
// why the users test the pointer.
pb::ParticleSystem* particle(pb::Node* root, const char* name) {
    auto* p = dynamic_cast<pb::ParticleSystem*>(childPath(root, {name}));
    if (p) p->stopSystem();
    return p;
}

void setShown(pb::Node* n, bool v) {
    if (n) n->setVisible(v);
}

// Compares p with the node's box as it stands in its parent's space, without converting p. It
// therefore suits nodes whose parent shares the layer's coordinates; for deeper nodes use
// hitsInLayer.
bool inBox(pb::Node* n, const pb::Vec2& p) { return n && n->getBoundingBox().containsPoint(p); }

// Box of `node` in its parent's space holds the layer-space point p.
bool hitsInLayer(pb::Node* layer, pb::Node* node, const pb::Vec2& p) {
    if (!node) return false;
    pb::Vec2 q = p;
    // A direct child of the layer already has its box in layer space, so p is used as it is. For a
    // deeper node p goes from layer to world and then into the parent's space, because the popup's
    // camera button may sit several levels down.
    if (node->getParent() && node->getParent() != layer)
        q = node->getParent()->convertToNodeSpace(layer->convertToWorldSpace(p));
    return node->getBoundingBox().containsPoint(q);
}

constexpr const char* kCaptureFile = "GalleryImageName.png";

}  // namespace

pb::Scene* GamePlaySceneSleep::createScene() { return createPhysicsScene<GamePlaySceneSleep>(); }

GamePlaySceneSleep* GamePlaySceneSleep::create(pb::PhysicsWorld* world) {
    return pb::createObject<GamePlaySceneSleep>(world);
}

void GamePlaySceneSleep::setPhyWorld(pb::PhysicsWorld* world) { frame.setPhyWorld(world); }

// The order matters here: frame.begin empties the texture cache, so it comes before the layout is
// loaded, and the timelines are attached only after their nodes have been found. A node missing
// from the layout does not make init fail; its pointer stays null.
bool GamePlaySceneSleep::init(pb::PhysicsWorld* world) {
    if (!loadAd::init()) return false;
    Config cfg;
    cfg.hasNext = false;
    cfg.indicationZ = 3;
    frame.begin(this, 10, cfg);  // empties the texture cache
    frame.homeValue = 0;         // the map then points at activity 1 again

    // With all flags down, no object of the chain answers until the introduction raises
    // dressReady[0].
    for (bool& f : dressReady) f = false;
    tubeReady = cupReady = bookReady = milkReady = spoonReady = tickReady = lampReady = false;
    rubSoundOn = blanketsOpen = false;
    brushDrag = Drag{};
    brushDrag.home = pb::Vec2(283, 75);
    // From the engine's 255 down to the clean mark; the next stroke finishes.
    brushRub = Rub{0, 255 - kDirtDone + 1};

    setPhyWorld(world);
    frame.registerListeners(bindTouch(this));
    frame.addSoundButton(pb::Vec2(150, 540));
    frame.createParticles();

    layoutRoot = frame.loadLayout("sleep.csb", &layoutTimeline);
    bubbles = particle(layoutRoot, "pasteBubbles");
    splash = particle(layoutRoot, "waterSplash");
    sleepSpark = particle(layoutRoot, "endParticle");
    frame.findButtons(layoutRoot);  // "home" only: there is no next activity
    frame.createCamera(CameraKind::HiddenSprite);

    girl1Node = childPath(layoutRoot, {"girl1"});
    girl2Node = childPath(layoutRoot, {"girl2"});
    boyNode = childPath(layoutRoot, {"boy"});
    girl1Timeline = frame.attachTimeline(girl1Node, "girl1ForSleep_0.csb");
    girl2Timeline = frame.attachTimeline(girl2Node, "girl2ForSleep_0.csb");
    boyTimeline = frame.attachTimeline(boyNode, "boyForSleep_0.csb");
    curtainsNode = childPath(layoutRoot, {"curtains2"});
    curtainsTimeline = frame.attachTimeline(curtainsNode, "curtains2.csb");

    tickButton = childPath(layoutRoot, {"tickBtn"});
    setShown(tickButton, false);
    // Index i maps to the name i + 1, so blanketButtons[0] is "blnkt1". The temporary string lives
    // until the end of the full expression, so its c_str() stays valid while childPath runs.
    for (int i = 0; i < 6; ++i)
        blanketButtons[i] = childPath(layoutRoot, {("blnkt" + std::to_string(i + 1)).c_str()});
    frame.createHints(true);  // hand, arrow, "indication.csb"
    for (int i = 0; i < 3; ++i) {
        blankets[i] = dynamic_cast<pb::Sprite*>(childPath(layoutRoot, {("blanket" + std::to_string(i + 1)).c_str()}));
        dressButtons[i] = childPath(layoutRoot, {("dress" + std::to_string(i + 1)).c_str()});
    }

    auto dayClothes = [](pb::Node* who, pb::Node** out) {
        out[0] = childPath(who, {"centreBone", "rightArmBone", "rightSleve"});
        out[1] = childPath(who, {"centreBone", "leftArmBone", "leftSleve"});
        out[2] = childPath(who, {"centreBone", "shirtBone", "shirt"});
    };
    dayClothes(girl1Node, girl1Day);
    dayClothes(boyNode, boyDay);
    for (pb::Node* n : boyDay) setShown(n, true);
    // girl2's skeleton differs from the other two: her right arm hangs from "rightArmBone1", and
    // her day clothes have six parts instead of three. The dayClothes helper would therefore not
    // find all of them.
    girl2Day[0] = childPath(girl2Node, {"centreBone", "rightArmBone1", "rightSleve"});
    girl2Day[1] = childPath(girl2Node, {"centreBone", "leftArmBone", "leftSleve"});
    girl2Day[2] = childPath(girl2Node, {"centreBone", "shirtBone", "shirt"});
    girl2Day[3] = childPath(girl2Node, {"centreBone", "shirtBone", "shirtBackBone"});
    girl2Day[4] = childPath(girl2Node, {"centreBone", "rightArmBone1", "rightHandBone", "rightSleve1"});
    girl2Day[5] = childPath(girl2Node, {"centreBone", "leftArmBone", "leftArmBone1", "leftSleve1"});
    girl1Pajama = childPath(girl1Node, {"centreBone", "shirtBone", "shirt_0_0"});
    boyPajama = childPath(boyNode, {"centreBone", "shirtBone", "shirt_0_0"});
    girl2Pajama = childPath(girl2Node, {"centreBone", "shirtBone", "shirt_0_0"});
    dirt = childPath(girl1Node, {"centreBone", "faceBone", "dirt"});
    setShown(dirt, false);

    cup = childPath(layoutRoot, {"cup"});
    tube = childPath(layoutRoot, {"tube"});
    // brush and brushDrag.item are the same node, so moving the drag item moves the brush together
    // with the paste below it.
    brush = brushDrag.item = childPath(layoutRoot, {"brush"});
    paste = childPath(brush, {"paste"});
    brushTarget = childPath(layoutRoot, {"dummy"});
    book = childPath(layoutRoot, {"book"});
    milk = childPath(layoutRoot, {"milk"});
    spoon = childPath(layoutRoot, {"spoon"});
    lamp = childPath(layoutRoot, {"lamp2"});
    return true;
}

void GamePlaySceneSleep::onEnter() {
    loadAd::onEnter();
    frame.enter(layoutRoot);  // interstitial, layout, indicator at 3, sparks, hand, exit menu
}

void GamePlaySceneSleep::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    // The steps run in order, and the first pyjama button is unlocked last, after waits of 3 s and
    // 1 s. A tap before that finds dressReady[0] still false and starts nothing.
    frame.introduction({
        wait(3),
        sound("sounds/cleaning-pool/speaking/start.mp3"),
        play(girl1Timeline, "breathing", true),
        play(girl2Timeline, "breathing", true),
        play(boyTimeline, "breathing", true),
        play(curtainsTimeline, "curtainAni", true),
        play(layoutTimeline, "gridCome"),
        wait(1),
        play(layoutTimeline, "dressAni1", true),
        ready(dressReady[0]),
    });
}

bool GamePlaySceneSleep::onTouchBegan(pb::Touch* touch, pb::Event*) {
    pb::Vec2 p;
    // Only a touch that gets Continue is tested against the activity's objects. p is filled in by
    // touchBegan and is the point that the hit tests below use.
    switch (frame.touchBegan(touch, p)) {
    case Head::Refused: return false;
    case Head::Left: return true;
    case Head::Continue: break;
    }
    // After completion the home button is hidden but its place still leads home.
    pb::Node* home = frame.homeButton;
    if (home && !home->isVisible() && inBox(home, p)) {
        frame.goHome();
        return true;
    }
    // capture() hides the camera, so the visibility test keeps a second tap from starting another
    // screenshot, and capturing() covers the time until the result arrives. Before complete() has
    // run, camera is null and this line does nothing.
    if (camera && camera->isVisible() && !frame.capturing() && hitsInLayer(this, camera, p)) capture();

    // 1. Pyjamas, in turn: girl1, the boy, girl2.
    for (int k = 0; k < 3; ++k)
        if (frame.take(dressReady[k], inBox(dressButtons[k], p))) pajama(k);
    // 2. The toothpaste.
    if (frame.take(tubeReady, inBox(tube, p))) {
        frame.click();
        layoutTimeline->play("pasteDrop", false);
        // The waits add up to 2.1666 + 1 + 0.9 + 0.4 = 4.4666 s before the brush can be picked up.
        // They follow the animations just started, so changing a clip's length means changing its
        // wait too.
        frame.run({
            sound("sounds/sleep/paste-apply.mp3"),
            wait(2.1666f),
            done(frame),
            wait(1),
            play(layoutTimeline, "girlMove"),
            wait(0.9f),
            play(girl1Timeline, "breathing1"),
            wait(0.4f),
            play(layoutTimeline, "brushAni", true),
            ready(brushDrag.ready),
            sound("sounds/sleep/speaking/brush-teeth.mp3"),
        });
    }
    // 3. The brush is picked up; nothing else answers this touch.
    if (frame.choose(brushDrag.ready, inBox(brush, p)) && brushDrag.pick(true)) {
        frame.click();
        // Halts the looping "brushAni" that invited the child to pick the brush up. Left running,
        // the loop would go on playing during the drag.
        layoutTimeline->gotoFrameAndPause(kBrushFrame);
        if (frame.indicationTimeline) frame.indicationTimeline->play("indication14", true);
        return true;
    }
    // 4. Cup, book, milk, spoon.
    if (frame.take(cupReady, inBox(cup, p))) {
        frame.click();
        layoutTimeline->play("cupMove", false);
        // The splash starts after 2.83333 + 2.6666 s, about 5.5 s into the step, when the rinsing
        // is over. The book is unlocked roughly 4.7 s later, once girl1 has moved back and the
        // book has come in.
        frame.run({
            wait(2.83333f),
            play(girl1Timeline, "guggle"),
            sound("sounds/sleep/water-guggling.mp3"),
            wait(2.6666f),
            call([this] {
                if (splash) splash->resetSystem();
            }),
            wait(1),
            play(girl1Timeline, "breathing", true),
            done(frame),
            wait(0.7f),
            play(layoutTimeline, "girlMoveBack"),
            wait(1),
            play(layoutTimeline, "bookCome"),
            wait(1),
            showHand(frame, pb::Vec2(572, 331)),
            ready(bookReady),
            sound("sounds/sleep/speaking/sleeping-trouser.mp3"),
        });
    }
    if (frame.take(bookReady, inBox(book, p))) {
        frame.click();
        layoutTimeline->play("bookread", false);
        // Takes away the hand that the cup's steps placed over the book.
        frame.hideHand();
        playEffect("sounds/book-sound.mp3");
        frame.run({
            wait(5.6667f),
            done(frame),
            wait(0.1f),
            play(layoutTimeline, "milkScreencome"),
            wait(1),
            play(layoutTimeline, "milkAni", true),
            ready(milkReady),
            sound("sounds/sleep/speaking/glass-of-milk.mp3"),
        });
    }
    if (frame.take(milkReady, inBox(milk, p))) {
        frame.click();
        layoutTimeline->play("milkDop", false);
        frame.run({
            wait(3.3333f),
            done(frame),
            wait(0.9f),
            play(layoutTimeline, "spoonAni", true),
            ready(spoonReady),
            sound("sounds/sleep/speaking/suger.mp3"),
        });
    }
    if (frame.take(spoonReady, inBox(spoon, p))) {
        frame.click();
        layoutTimeline->play("spoonMove", false);
        // "drinkMilk" begins 5.3333 + 0.9 = 6.2333 s after the tap. The patterns are unlocked by a
        // second step list, started from inside the last call, because its wait is the clip length
        // asked for at that moment.
        frame.run({
            wait(5.3333f),
            done(frame),
            wait(0.9f),
            play(layoutTimeline, "drinkMilk"),
            sound("sounds/sleep/drink.mp3"),
            wait(1),
            play(girl1Timeline, "ani2"),
            wait(3.3333f),
            play(girl1Timeline, "breathing", true),
            wait(0.9f),
            play(layoutTimeline, "blanketGridCome"),
            // A pattern's tick would be cut off by the grid still coming.
            call([this] { frame.run({wait(frame.length(layoutTimeline, "blanketGridCome")), ready(blanketsOpen)}); }),
        });
    }
    // 5. A blanket pattern: all three blanket pictures take it.
    for (int i = 0; i < 6; ++i) {
        // blanketsOpen stays up after a choice, so the child may try several patterns; only the
        // tick lowers it.
        if (!frame.choose(blanketsOpen, inBox(blanketButtons[i], p))) continue;
        frame.click();
        // Touches are off until the call below has changed the pictures and shown the tick. Both
        // lines must stay paired, or the scene would stop answering.
        disableSceneTouch();
        if (tickButton) tickButton->stopAllActions();
        // An earlier pattern may already have raised this flag. It is lowered so that the tick
        // counts again only after the new picture is in place.
        tickReady = false;
        const std::string image = "blanket/" + std::to_string(i + 1) + ".png";
        frame.run({
            call([this, image] {
                setShown(blankets[0], true);
                // The image string is captured by value, since the call may run after this handler
                // has returned and its local is gone.
                for (pb::Sprite* b : blankets)
                    if (b) b->setTexture(image);
                setShown(tickButton, true);
                enableSceneTouch();
                scaleUpDown(tickButton, 0.3f, 1.1f, 1.0f);
            }),
            ready(tickReady),
            done(frame),
            expression(frame),
        });
    }
    // 6. The tick closes the grid and points at the lamp.
    // The blankets close with it: a later pattern would bring the tick back.
    if (frame.take(tickReady, tickButton && tickButton->isVisible() && inBox(tickButton, p))) {
        frame.click();
        // The pointer needs no further test here, because the condition above already required a
        // non-null, visible tick.
        tickButton->setVisible(false);
        blanketsOpen = false;
        frame.run({
            play(layoutTimeline, "blanketGridOut"),
            wait(0.8f),
            done(frame),
            expression(frame),
            wait(1),
            play(frame.indicationTimeline, "indication15", true),
            ready(lampReady),
        });
    }
    // 7. The lamp goes off and the children sleep.
    if (frame.take(lampReady, inBox(lamp, p))) {
        playEffect("sounds/sleep/button-turn-off.mp3");
        frame.indicatorRest();
        layoutTimeline->play("charSleep", false);
        // The popup opens after 1 + 2.9 = 3.9 s, which leaves time for the sparks and the
        // completion sound.
        frame.run({
            wait(1),
            call([this] {
                if (sleepSpark) sleepSpark->resetSystem();
            }),
            sound("sounds/completion.mp3"),
            wait(2.9f),
            call([this] { complete(); }),
        });
    }
    return true;
}

// Changes one child's clothes and unlocks the next stage: k = 0 is girl1, 1 the boy, 2 girl2. For
// k = 0 the clip is "dressMove1"; after about 0.67 s the day clothes are hidden and the pyjama
// shown in the same call, so that neither overlaps nor is missing. The first two cases raise the
// next dressReady flag; the last brings in the brush and raises tubeReady.
void GamePlaySceneSleep::pajama(int k) {
    frame.click();
    dressReady[k] = false;
    layoutTimeline->play("dressMove" + std::to_string(k + 1), false);
    std::vector<Step> steps;
    if (k == 0) {
        steps = {
            wait(0.6667f),
            call([this] {
                for (pb::Node* n : girl1Day) setShown(n, false);
                setShown(girl1Pajama, true);
            }),
            wait(0.4f),
            burstAgain(frame),
            sound("sounds/sleep/select-pajama.mp3"),
            wait(1),
            play(layoutTimeline, "dressAni2", true),
            ready(dressReady[1]),
        };
    } else if (k == 1) {
        steps = {
            wait(0.6667f),
            call([this] {
                for (pb::Node* n : boyDay) setShown(n, false);
                setShown(boyPajama, true);
            }),
            wait(0.4f),
            done(frame),
            wait(1),
            play(layoutTimeline, "dressAni3", true),
            ready(dressReady[2]),
        };
    } else {
        steps = {
            wait(0.66667f),
            call([this] {
                for (pb::Node* n : girl2Day) setShown(n, false);
                setShown(girl2Pajama, true);
            }),
            play(girl2Timeline, "breathing1", true),
            wait(0.4f),
            done(frame),
            wait(1),
            play(layoutTimeline, "brushCome"),
            wait(1),
            play(layoutTimeline, "tubeAni", true),
            ready(tubeReady),
        };
    }
    frame.run(steps);
}

void GamePlaySceneSleep::onTouchMoved(pb::Touch* touch, pb::Event*) {
    const pb::Vec2 p = frame.toLayer(touch);
    if (!frame.touchMoved(p)) return;  // the exit panel opened mid-drag
    // Both flags are needed: the finishing stroke clears them while the finger is still down, so
    // the remaining moves of that touch no longer count as brushing.
    if (brushDrag.ready && brushDrag.dragging) brushMoved(p);
}

// Runs for each move event of the drag. The brush is moved first and tested afterwards, so the hit
// test sees its new place. Strokes are move events that touch the target, not distance covered.
void GamePlaySceneSleep::brushMoved(const pb::Vec2& p) {
    if (!brush) return;
    frame.follow(brushDrag, p);
    if (!brushDrag.boxHits(brushTarget)) return;
    frame.indicatorRest();
    // The brushing sound loops, so it is started once and not on each move. The flag is lowered
    // when the brush is released or the teeth are done, which lets the next drag start the sound
    // again.
    if (!rubSoundOn) {
        rubSoundOn = true;
        playEffect("sounds/sleep/teeth-brush.mp3", true);
    }
    // Only an inactive system is restarted; a reset on each move would keep sending the bubbles
    // back to their beginning.
    if (bubbles && !bubbles->isActive()) bubbles->resetSystem();
    // brushingDone uses dirt without testing it, so this check has to stay ahead of the call.
    if (!dirt) return;
    // The dirt's opacity shows the strokes, down from 255.
    if (brushRub.add()) {
        brushingDone();
        return;
    }
    // The finishing stroke has returned above, so the count is at most 235 here and the result
    // stays between 20 and 254, which fits in uint8_t.
    dirt->setOpacity(static_cast<uint8_t>(255 - brushRub.count));
    // At 155 strokes the opacity is 255 - 155 = 100 and the paste disappears. The test is for
    // equality, so it relies on the count rising by one at a time.
    if (dirt->getOpacity() == kPasteGone) setShown(paste, false);
}

void GamePlaySceneSleep::brushingDone() {
    // Must come before the two effects below: it ends the looping brush sound, and called later it
    // would cut the completion sounds off as well.
    stopAllEffect();
    rubSoundOn = false;
    dirt->setOpacity(0);
    if (bubbles) bubbles->stopSystem();
    playEffect("sounds/completion.mp3");
    playEffect("sounds/makeup/1.mp3");
    frame.burst->resetSystem();
    frame.dropped(brushDrag);  // flags cleared, hand hidden
    // The cup answers after 0.4 + 0.4 + 2 = 2.8 s of waits, when the brush has left and the cup
    // has come in.
    frame.run(
        {
            // Off the left edge, then a wait: the move's time and the wait follow one another.
            call([this] { brush->runAction(pb::MoveTo::create(0.4f, pb::Vec2(-281.2f, 386.75f))); }),
            wait(0.4f),
            wait(0.4f),
            play(layoutTimeline, "cupCome"),
            wait(2),
            play(layoutTimeline, "cupAni", true),
            ready(cupReady),
        },
        brush);
}

void GamePlaySceneSleep::onTouchEnded(pb::Touch*, pb::Event*) {
    frame.touchEnded();
    // A touch that was not holding the brush ends here. Otherwise an ordinary tap would stop the
    // sounds that the running steps have just started.
    if (!brushDrag.dragging) return;
    // Released before the teeth are clean: back to its place in 0.4 s, then
    // after 0.4 s more its hint, unless it is picked up again meanwhile. The
    // count is kept.
    stopAllEffect();
    rubSoundOn = false;
    brushDrag.dragging = false;
    if (bubbles) bubbles->stopSystem();
    brushDrag.moveHome(0.4f);
    // The pause is counted from the release, so it covers the 0.4 s way home plus 0.4 s at rest.
    frame.hintLater(brushDrag, 0.4f + 0.4f, [this] { layoutTimeline->play("brushAni", true); });
}

void GamePlaySceneSleep::complete() {
    if (frame.reward) return;  // one popup per visit
    setShown(frame.homeButton, false);  // hidden, not scaled: its place still answers
    hideSoundBtn();
    playEffect("sounds/star-particles-2.mp3");
    LevelUp* popup = LevelUp::createLevelUp(nullptr, this, 10);
    if (!popup) return;
    // From here on the camera test in onTouchBegan can succeed. The button belongs to the popup,
    // so its parent is what capture() hides and onScreenShot shows again.
    camera = popup->returncapture();
    setShown(camera, true);
    addChild(popup, 20);
    popup->showLevel();
    // Set only once a popup exists; this is the value the check at the top of the method looks at.
    frame.reward = popup;
}

void GamePlaySceneSleep::capture() {
    // Marks the capture as running before anything else, and onScreenShot lifts the mark if it
    // fails. The controls, the touch spark and the popup panel are hidden and the photo frame
    // shown before captureScreen is asked for, since the picture is taken of what is drawn.
    frame.captureStarted();
    camera->stopAllActions();
    setShown(frame.homeButton, false);
    setShown(camera, false);
    hideSoundBtn();
    setShown(frame.touchSpark, false);
    setShown(camera->getParent(), false);  // the reward panel stays out of the photo
    setShown(frame.photoFrame, true);
    camera->setScale(1.0f, 1.0f);
    playEffect("sounds/camera.mp3");
    // The layer may be gone by the time the frame has been drawn.
    pb::WeakPtr<pb::Node> alive(this);
    // The callback holds a raw this beside the weak pointer, so alive has to be tested before this
    // is used.
    pb::captureScreen(
        [alive, this](bool ok, const std::string& path) {
            if (alive) onScreenShot(ok, path);
        },
        kCaptureFile);
}

void GamePlaySceneSleep::onScreenShot(bool succeeded, const std::string&) {
    if (!succeeded) {
        // Failed: the popup and its controls come back and answer, so the
        // child is not left with only the back key.
        enableSceneTouch();
        setSceneScale(this);
        // Undoes the hiding done by capture(). The home button is left hidden because complete()
        // had already hidden it before the photo.
        setShown(camera->getParent(), true);
        setShown(camera, true);
        setShown(frame.touchSpark, true);
        setShown(frame.photoFrame, false);
        frame.captureEnded();
        return;
    }
    // Drops the listeners of the whole dispatcher, not just this layer's, so no touch or key can
    // act on this scene while the next one takes over.
    pb::Director::getInstance()->getEventDispatcher()->removeAllEventListeners();
    runWithInterScene(GamePlaySceneSnapShot::createScene());
}
