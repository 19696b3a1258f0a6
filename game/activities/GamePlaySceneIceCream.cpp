/*
 * Runs a fixed chain of tap steps over one layout timeline. buildSteps fills the table tapSteps,
 * where a row ties a node and a ready flag to an animation and a sequence, and the sequence ends
 * by opening the flag of what comes next. init finds the nodes by name and builds the table, and
 * onEnterTransitionDidFinish plays the opening and readies the first fruit. onTouchBegan then
 * walks the rows, with the cone choice between the last piece and the handle, and the decorating
 * after the freezer. Cones and decorations can be chosen again and again, so they go through
 * chooseCone and decorate instead of the table.
 */
#include "game/activities/GamePlaySceneIceCream.h"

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
const char* kKnife = "sounds/pizza/knife-sound.mp3";
// Indexed by category, like kDecoPrefixes: the folder gives the picture that flies, the prefix the
// name of the grid item in the layout. Category 1, item 2 is the node "dec23" with the picture
// "decoration2/3.png".
const char* kDecoFolders[4] = {"decoration1/", "decoration2/", "decoration3/", "decoration4/"};
const char* kDecoPrefixes[4] = {"dec", "dec2", "dec3", "dec4"};

// A name that isn't found is logged and comes back as null, and a null parent gives null too, so
// lookups can be chained. inBox reads a null node as not touched.
pb::Node* child(pb::Node* parent, const std::string& name) {
    if (!parent) return nullptr;
    pb::Node* n = parent->getChildByName(name);
    if (!n) pb::log("ice cream: no node '%s' under '%s'", name.c_str(), parent->getName().c_str());
    return n;
}

// The box is in the space of the node's parent and p is used as it comes, so this suits nodes
// whose parent shares the space of the touch point, not children of a moved or scaled node.
bool inBox(pb::Node* n, const pb::Vec2& p) { return n && n->getBoundingBox().containsPoint(p); }

}  // namespace

const pb::Vec2 GamePlaySceneIceCream::kConeSpot{238.25f, 182.5f};
const pb::Vec2 GamePlaySceneIceCream::kDecoLanding{394, 337};
// Rows are categories 0 to 2, columns the chosen cone: category 1 on cone 2 gives {32, 221}. The
// fourth category has no row, so the table must not be read with c == 3.
const pb::Vec2 GamePlaySceneIceCream::kDecoSpot[3][4] = {
    {{56, 357}, {56, 357}, {74, 322}, {66, 330}},
    {{6, 239}, {24, 247}, {32, 221}, {32, 221}},
    {{65, 165}, {65, 165}, {65, 165}, {65, 165}},
};

pb::Scene* GamePlaySceneIceCream::createScene() { return createPhysicsScene<GamePlaySceneIceCream>(); }

GamePlaySceneIceCream* GamePlaySceneIceCream::create(pb::PhysicsWorld* world) {
    return pb::createObject<GamePlaySceneIceCream>(world);
}

void GamePlaySceneIceCream::setPhyWorld(pb::PhysicsWorld* world) { frame.setPhyWorld(world); }

void GamePlaySceneIceCream::onScreenShot(bool succeeded, const std::string& path) {
    frame.onScreenShot(succeeded, path);
}

// Returns false only when the base init does; nodes missing from the layout are logged and stay
// null. The flags are reset before the touch listener is registered, so no touch can meet old
// state.
bool GamePlaySceneIceCream::init(pb::PhysicsWorld* world) {
    if (!loadAd::init()) return false;
    Config cfg;
    cfg.nextPos = pb::Vec2(910, 550);
    frame.begin(this, kNumber, cfg);  // empties the texture cache
    // Each step starts closed; the last step of the introduction opens fruitReady[0].
    for (int k = 0; k < 4; ++k) fruitReady[k] = cutReady[k] = false;
    for (bool& r : pieceReady) r = false;
    handleReady = freezerInReady = freezerOutReady = tickReady = false;
    conesOpen = decorating = false;
    currentCone = 0;

    setPhyWorld(world);
    frame.registerListeners(bindTouch(this));
    frame.addSoundButton(pb::Vec2(50, 530));
    frame.createParticles();

    layoutRoot = frame.loadLayout("iceCreamMaking.csb", &layoutTimeline);
    cast = frame.attachKitchenCast(layoutRoot);
    frame.findButtons(layoutRoot);  // "home" and "next"
    frame.createCamera(CameraKind::HiddenSprite);
    frame.createHints(false);

    for (int k = 0; k < 4; ++k) fruits[k] = child(layoutRoot, "fruit" + std::to_string(k + 1));
    knifeNode = child(layoutRoot, "knife");
    for (int k = 0; k < 3; ++k) pieces[k] = child(layoutRoot, "f" + std::to_string(k + 1));
    for (int k = 0; k < 4; ++k) cones[k] = child(layoutRoot, "cone" + std::to_string(k + 1));
    // It has to be a sprite because chooseCone swaps its texture. A node of another type becomes
    // null here, and chooseCone then returns at once.
    coneNode = dynamic_cast<pb::Sprite*>(child(layoutRoot, "cone"));
    if (coneNode) coneNode->setVisible(false);
    for (int k = 0; k < 4; ++k) {
        scoops[k] = child(coneNode, "cream" + std::to_string(k + 1));
        if (scoops[k]) scoops[k]->setVisible(false);
        // Looked up under the cone, because "dec1" to "dec4" under the layout root are grid items
        // of the first category.
        coneDecorations[k] = dynamic_cast<pb::Sprite*>(child(coneNode, "dec" + std::to_string(k + 1)));
        if (coneDecorations[k]) coneDecorations[k]->setVisible(false);
    }
    for (int k = 0; k < 4; ++k) gridButtons[k] = child(layoutRoot, "btn" + std::to_string(k + 1));
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 6; ++i) decoItems[c][i] = child(layoutRoot, kDecoPrefixes[c] + std::to_string(i + 1));
    flyingDeco = dynamic_cast<pb::Sprite*>(child(layoutRoot, "selecDec"));
    if (flyingDeco) flyingDeco->setVisible(false);
    tickButton = child(layoutRoot, "tickBtn");
    if (tickButton) tickButton->setVisible(false);
    freezerNode = child(layoutRoot, "freezer");
    handleNode = child(layoutRoot, "handle1");
    buildSteps();
    return true;
}

// The order of the rows matters to onTouchBegan: indices 0 to 7 alternate fruit and cut, 8 to 10
// are the pieces, 11 to 13 the handle and the freezer. A row added before the handle moves the
// split at 11 there. Rows hold the addresses of the member pointers and flags, not their values,
// so they follow later changes to those members.
void GamePlaySceneIceCream::buildSteps() {
    Frame& f = frame;
    pb::Timeline* const& L = layoutTimeline;
    auto apply = [this] {
        return call([this] {
            if (frame.burst) frame.burst->resetSystem();
            playEffect("sounds/iceCream/decoration-apply.mp3");
        });
    };
    // Without this a second init would append another set of rows behind the first.
    tapSteps.clear();
    // Rows 1-8: each fruit to the board, then its cut.
    const int moveFrames[4] = {70, 310, 570, 820};
    const int cutFrames[4] = {170, 410, 670, 920};
    // Seconds of the looped knife sound before stopEffects ends it. The loop has no end of its
    // own, so a cut animation of another length needs its number changed here.
    const float cutTimes[4] = {2.333f, 2.8333f, 2.6666f, 3.0f};
    for (int k = 0; k < 4; ++k) {
        TapStep fruit;
        fruit.node = &fruits[k];
        fruit.ready = &fruitReady[k];
        fruit.frame = moveFrames[k];
        fruit.animation = "fruitMove" + std::to_string(k + 1);
        if (k == 1)  // only the second fruit is cut on its way to the board
            fruit.steps = {sound(kKnife, true), wait(1), stopEffects(), apply(),
                           play(L, "knifeAni2", true), ready(cutReady[1])};
        else
            fruit.steps = {wait(1), apply(), play(L, "knifeAni" + std::to_string(k + 1), true), ready(cutReady[k])};
        tapSteps.push_back(fruit);

        TapStep cut;
        // One knife node serves four rows, and only the flag tells which cut is due. The chain
        // therefore opens one cutReady at a time.
        cut.node = &knifeNode;
        cut.ready = &cutReady[k];
        cut.frame = cutFrames[k];
        cut.animation = "cut" + std::to_string(k + 1);
        cut.steps = {sound(kKnife, true), wait(cutTimes[k]), stopEffects(), done(f), wait(0.9f)};
        // Cut 0 goes on with "fruitsAni2" and fruitReady[1], and so on; the last cut has no fruit
        // after it and brings in the machine.
        if (k < 3) {
            cut.steps.push_back(play(L, "fruitsAni" + std::to_string(k + 2), true));
            cut.steps.push_back(ready(fruitReady[k + 1]));
        } else {
            for (Step s : {play(L, "machineCome"), wait(2), play(L, "fAni1", true),
                           sound("sounds/iceCream/speaking/put-fruits-in-machine.mp3"), ready(pieceReady[0])})
                cut.steps.push_back(s);
        }
        tapSteps.push_back(cut);
    }
    // Rows 9-11: the fruit into the machine.
    for (int k = 0; k < 3; ++k) {
        TapStep piece;
        piece.node = &pieces[k];
        piece.ready = &pieceReady[k];
        // No frame is set for the pieces or for the rows after them, so runTapStep plays their
        // animations without a jump.
        piece.animation = "fMove" + std::to_string(k + 1);
        if (k < 2)
            piece.steps = {wait(1), done(f), wait(0.9f), play(L, "fAni" + std::to_string(k + 2), true),
                           ready(pieceReady[k + 1])};
        else  // the cones answer from here to the handle
            piece.steps = {wait(1), done(f), wait(1), play(L, "conesCome"), wait(2), play(L, "handMove", true),
                           ready(conesOpen)};
        tapSteps.push_back(piece);
    }
    // Rows 12-14: handle, freezer in, freezer out.
    TapStep handle;
    handle.node = &handleNode;
    handle.ready = &handleReady;
    handle.closes = &conesOpen;  // a later cone would start a second handle step
    handle.animation = "iceCreamFall";
    handle.sound = "sounds/pizza/ice-cream-ball-down.mp3";
    handle.hidesHand = true;
    handle.steps = {sound("sounds/iceCream/while-pressed-button.mp3"),
                    wait(2),
                    call([this] {
                        // currentCone is read when this step runs, not when the table is built, so
                        // the scoop fits the cone chosen last. runTapStep has closed conesOpen by
                        // then.
                        if (pb::Node* s = scoops[currentCone]) s->setVisible(true);
                    }),
                    done(f),
                    wait(1),
                    play(L, "freezerCome"),
                    wait(2),
                    showHand(f, pb::Vec2(908, 400)),
                    sound("sounds/iceCream/speaking/put-in-freezer.mp3"),
                    ready(freezerInReady)};
    tapSteps.push_back(handle);
    TapStep in;
    in.node = &freezerNode;
    in.ready = &freezerInReady;
    in.animation = "freezerOn";
    in.hidesHand = true;
    in.steps = {sound("sounds/iceCream/fridge-sound.mp3", true), wait(4), stopEffects(), done(f), wait(1),
                showHand(f, pb::Vec2(769, 201)), ready(freezerOutReady)};
    tapSteps.push_back(in);
    // The same node as the row before, under its own flag. One touch can't do both, since
    // freezerOutReady is set at the end of the first row's sequence.
    TapStep out;
    out.node = &freezerNode;
    out.ready = &freezerOutReady;
    out.animation = "freezDone";
    out.hidesHand = true;
    out.steps = {wait(2), done(f), wait(1), play(L, "btnsCome"), wait(1), ready(decorating)};
    tapSteps.push_back(out);
}

void GamePlaySceneIceCream::onEnter() {
    loadAd::onEnter();
    frame.enter(layoutRoot);  // interstitial, layout, sparks, hand, exit menu
}

// The story starts here, not in onEnter, so that the voice and the first animations don't play
// under the transition.
void GamePlaySceneIceCream::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    frame.introduction({
        wait(3),
        sound("sounds/iceCream/speaking/start.mp3"),
        play(cast.carTimeline, "carAni", true),
        call([this] { girlAnimations2(); }),
        play(cast.curtainsTimeline, "curtainAni", true),
        play(layoutTimeline, "itemsCome"),
        wait(1.2f),
        play(layoutTimeline, "fruitsAni1", true),
        ready(fruitReady[0]),
    });
}

// One child plays "ani1" while the others breathe, 3.33333 seconds each, about 10 for a round. The
// boy goes last and returns to breathing at the start of the next round, which is why the first
// group sets him breathing too.
void GamePlaySceneIceCream::girlAnimations2() {
    auto* turn = sequence({
        play(cast.girl1Timeline, "ani1"),
        play(cast.girl2Timeline, "breathing", true),
        play(cast.boyTimeline, "breathing", true),
        wait(3.33333f),
        play(cast.girl2Timeline, "ani1"),
        play(cast.girl1Timeline, "breathing", true),
        wait(3.33333f),
        play(cast.boyTimeline, "ani1"),
        play(cast.girl2Timeline, "breathing", true),
        wait(3.33333f),
    });
    if (turn) runAction(pb::RepeatForever::create(turn));
}

// The choice a row ends is closed before its sequence starts. The jump to the row's frame comes
// before play, because gotoFrameAndPause would halt an animation already begun.
void GamePlaySceneIceCream::runTapStep(TapStep& s) {
    playEffect(s.sound);
    if (s.closes) *s.closes = false;
    if (s.hidesHand) frame.hideHand();
    if (s.frame >= 0) layoutTimeline->gotoFrameAndPause(s.frame);
    layoutTimeline->play(s.animation, false);
    frame.run(s.steps);
}

// Nothing returns early after a hit: the touch passes through each group in story order, and the
// flags decide what answers.
bool GamePlaySceneIceCream::onTouchBegan(pb::Touch* touch, pb::Event*) {
    pb::Vec2 p;
    switch (frame.touchBegan(touch, p)) {  // gate, home (7), next, sparkle, camera
    case Head::Refused: return false;
    case Head::Left: return true;
    case Head::Continue: break;
    }
    // Rows 1-11.
    for (size_t r = 0; r < 11 && r < tapSteps.size(); ++r) {
        // The node is read through its member pointer, so one missing from the layout is null here
        // and inBox refuses it.
        TapStep& s = tapSteps[r];
        if (frame.take(*s.ready, inBox(*s.node, p))) runTapStep(s);
    }
    // The cones, once they are all in: a second choice (while they leave)
    // restarts the cone's trip.
    for (int i = 0; i < 4; ++i)
        if (frame.choose(conesOpen, inBox(cones[i], p))) chooseCone(i, p);
    // Rows 12-14.
    for (size_t r = 11; r < tapSteps.size(); ++r) {
        TapStep& s = tapSteps[r];
        if (frame.take(*s.ready, inBox(*s.node, p))) runTapStep(s);
    }
    // Grid buttons bring their decorations in; a grid's arrival is not cut off.
    for (int k = 0; k < 4; ++k) {
        if (!frame.choose(decorating, inBox(gridButtons[k], p))) continue;
        playEffect(kClick);
        const std::string grid = "gridCome" + std::to_string(k + 1);
        layoutTimeline->play(grid, false);
        frame.busyFor(frame.length(layoutTimeline, grid));
    }
    // Decorations fly to the cone, until the tick.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 6; ++i)
            if (frame.choose(decorating, inBox(decoItems[c][i], p))) decorate(c, i, p);
    // The tick ends the activity and the decorating with it.
    if (frame.take(tickReady, tickButton && tickButton->isVisible() && inBox(tickButton, p))) {
        playEffect(kClick);
        // Visibility is part of the test above, so a hidden tick can't be hit again.
        tickButton->setVisible(false);
        // A decoration landing later would show the tick and open tickReady once more, after the
        // ending has begun.
        decorating = false;
        frame.run({
            play(layoutTimeline, "tickPress"),
            wait(1),
            done(frame),
            expression(frame),
            wait(1),
            completion(frame),
        });
    }
    return true;
}

// The sequence is run on coneNode, so a new choice can cancel the old trip with stopAllActions,
// together with the steps that were still to come.
void GamePlaySceneIceCream::chooseCone(int i, const pb::Vec2& p) {
    if (!coneNode) return;
    playEffect("sounds/iceCream/select-design.mp3");
    layoutTimeline->pause();
    // A second choice restarts the cone's trip from where it was touched.
    coneNode->stopAllActions();
    coneNode->setPosition(p);
    coneNode->setVisible(true);
    // Read later by the handle step, to pick the scoop, and by decorate, to place the parts. It
    // counts from 0 and the pictures from 1: i = 2 loads "cones/3.png".
    currentCone = i;
    const std::string image = "cones/" + std::to_string(i + 1) + ".png";
    pb::Sprite* cone = coneNode;
    frame.run(
        {
            play(layoutTimeline, "conesOut"),
            call([cone, image] {
                cone->setTexture(image);
                // The move fills the first of the two half-second waits below, so the handle
                // answers half a second after the cone has arrived.
                cone->runAction(pb::MoveTo::create(0.5, kConeSpot));
            }),
            wait(0.5f),
            wait(0.5f),
            showHand(frame, pb::Vec2(301, 485)),
            ready(handleReady),
        },
        coneNode);
}

// There is one part on the cone for each category: another pick from the same category replaces
// its picture, while picks from different categories add up.
void GamePlaySceneIceCream::decorate(int c, int i, const pb::Vec2& p) {
    if (!flyingDeco) return;
    playEffect(kClick);
    disableSceneTouch();  // until it lands
    frame.busyFor(0.7f);  // even if the exit panel reopens the gate meanwhile
    // Ends the tick's pulse and closes it for the flight, so that the activity can't finish with a
    // decoration in the air. ready(tickReady) opens it again after the landing.
    if (tickButton) tickButton->stopAllActions();
    tickReady = false;
    flyingDeco->setPosition(p);
    const std::string image = kDecoFolders[c] + std::to_string(i + 1) + ".png";
    pb::Sprite* deco = flyingDeco;
    frame.run(
        {
            call([deco, image] {
                // The picture is set while the sprite is still hidden, so the one from the last
                // flight doesn't flash up.
                deco->setTexture(image);
                deco->setVisible(true);
                deco->runAction(pb::MoveTo::create(0.7, kDecoLanding));
            }),
            wait(0.7f),
            call([this, c, image] {
                // The flying sprite is only the carrier; what stays is the cone's own part, which
                // gets the same picture.
                flyingDeco->setVisible(false);
                pb::Sprite* onCone = coneDecorations[c];
                if (onCone) {
                    onCone->setVisible(true);
                    onCone->setTexture(image);
                    // The first three categories shift with the cone's shape, as {74, 322} for
                    // category 0 on cone 2. The fourth keeps its place from the layout.
                    if (c < 3) onCone->setPosition(kDecoSpot[c][currentCone]);
                }
                // The tick is first shown here, so at least one decoration has to land before the
                // activity can end.
                if (tickButton) tickButton->setVisible(true);
                // Pairs with disableSceneTouch above. A change that leaves this sequence early has
                // to give the touch back as well.
                enableSceneTouch();
                scaleUpDown(tickButton, 0.3f, 1.1f, 1);
            }),
            ready(tickReady),
            done(frame),
            expression(frame),
        },
        flyingDeco);
}

void GamePlaySceneIceCream::onTouchMoved(pb::Touch* touch, pb::Event*) { frame.touchMoved(frame.toLayer(touch)); }

void GamePlaySceneIceCream::onTouchEnded(pb::Touch*, pb::Event*) { frame.touchEnded(); }
