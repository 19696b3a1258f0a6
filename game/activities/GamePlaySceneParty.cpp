/*
 * Runs a party scene as a chain of gated stages: decorate the room, press four music buttons, drag
 * the items to the table one by one, then eat in a fixed order. The gates are bools, opened by a
 * ready step late in an earlier sequence, and onTouchBegan tests a touch against the stages in
 * turn. The handlers build Step lists and pass them to frame, which plays them out over time.
 * Grids, music player, items and food share layoutTimeline, so a new animation there replaces the
 * running one, and gates must open only when that is acceptable.
 */
#include "game/activities/GamePlaySceneParty.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/events/Touch.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"

using namespace activity;

namespace {


// Walks down one child name at a time and stops at the first gap. A missing child is logged once
// with its parent's name; a null start returns null without a log, so lookups below a node that
// was not found stay quiet.
pb::Node* childPath(pb::Node* from, std::initializer_list<std::string> names) {
    pb::Node* n = from;
    for (const std::string& name : names) {
        if (!n) return nullptr;
        pb::Node* c = n->getChildByName(name);
        if (!c) {
            pb::log("party: no node '%s' under '%s'", name.c_str(), n->getName().c_str());
            return nullptr;
        }
        n = c;
    }
    return n;
}

// Accepts null because decoParents and decoTargets are looped over as full rows of three, although
// some categories fill one slot or none.
void setShown(pb::Node* n, bool v) {
    if (n) n->setVisible(v);
}

bool inBox(pb::Node* n, const pb::Vec2& p) { return n && n->getBoundingBox().containsPoint(p); }

// Who eats at each eating step, which line they say, and which of the two
// orders the step table uses (step 4 speaks before the bite starts).
enum class Eater { Boy, Girl1, Girl2 };
// One row of the eating order. The item numbers count from 1 as in the layout names, which leaves
// 0 and -1 free for the cutlery.
struct EatStep {
    int item;          // 1..8: table item; 0: the fork; -1: the spoon
    Eater eater;
    int line;          // "sounds/party/speaking/" + line + ".mp3"
    bool voiceFirst;   // eat sound and line before the bite animation
};
constexpr EatStep kEat[GamePlaySceneParty::kEats] = {
    {8, Eater::Boy, 1, false},   {7, Eater::Girl1, 2, false}, {4, Eater::Girl2, 3, false},
    {5, Eater::Girl1, 4, true},  {6, Eater::Boy, 5, false},   {1, Eater::Girl2, 1, false},
    {0, Eater::Girl1, 3, false}, {-1, Eater::Boy, 2, false},
};

}  // namespace

pb::Scene* GamePlaySceneParty::createScene() { return createPhysicsScene<GamePlaySceneParty>(); }

GamePlaySceneParty* GamePlaySceneParty::create(pb::PhysicsWorld* world) {
    return pb::createObject<GamePlaySceneParty>(world);
}

void GamePlaySceneParty::setPhyWorld(pb::PhysicsWorld* world) { frame.setPhyWorld(world); }

void GamePlaySceneParty::onScreenShot(bool succeeded, const std::string& path) { frame.onScreenShot(succeeded, path); }

bool GamePlaySceneParty::init(pb::PhysicsWorld* world) {
    if (!loadAd::init()) return false;
    Config cfg;
    cfg.indicationZ = 3;
    frame.begin(this, 8, cfg);  // empties the texture cache

    // Closes the gates before any touch can be handled; later sequences open them again one after
    // another.
    tickReady = false;
    currentItem = currentMusicButton = 0;
    const pb::Vec2 handPoints[4] = {{579, 488}, {409, 315}, {411, 251}, {470, 293}};
    for (int m = 0; m < 4; ++m) {
        musicHandPoint[m] = handPoints[m];
        musicReady[m] = false;
    }
    const pb::Vec2 homes[kItems] = {{140, 124}, {126, 117}, {147, 132}, {103, 108},
                                    {74, 127},  {123, 139}, {65, 121},  {212, 149}};
    // The reset to Drag{} must come before home is set here and before the item node is stored
    // further down, or it would wipe them. The pick frames are 100 apart: k = 0 gives 550, k = 2
    // gives 750, k = 7 gives 1250.
    for (int k = 0; k < kItems; ++k) {
        tableItems[k] = Drag{};
        itemHome[k] = tableItems[k].home = homes[k];
        itemPickFrame[k] = 550 + 100 * k;
    }
    for (bool& f : eatReady) f = false;
    decorating = musicStarted = false;

    setPhyWorld(world);
    frame.registerListeners(bindTouch(this));
    frame.addSoundButton(pb::Vec2(490, 60));
    frame.createParticles();

    layoutRoot = frame.loadLayout("party.csb", &layoutTimeline);
    frame.findButtons(layoutRoot);  // "home" and "next"
    frame.createCamera(CameraKind::HiddenSprite);

    girl1Node = childPath(layoutRoot, {"girl1"});
    girl2Node = childPath(layoutRoot, {"girl2"});
    boyNode = childPath(layoutRoot, {"boy"});
    girl1Timeline = frame.attachTimeline(girl1Node, "girl1ForParty.csb");
    girl2Timeline = frame.attachTimeline(girl2Node, "girl2ForParty.csb");
    boyTimeline = frame.attachTimeline(boyNode, "boyForParty.csb");

    fork = childPath(layoutRoot, {"fork"});
    spoon = childPath(layoutRoot, {"spoon"});
    partyNode = childPath(layoutRoot, {"partyAni1"});
    partyTimeline = frame.attachTimeline(partyNode, "partyAni1.csb");
    tick = childPath(layoutRoot, {"tickBtn"});
    setShown(tick, false);
    for (int c = 0; c < 4; ++c) categoryButtons[c] = childPath(layoutRoot, {"btn" + std::to_string(c + 1)});
    for (int m = 0; m < 4; ++m) musicButtons[m] = childPath(layoutRoot, {"dummyB" + std::to_string(m + 1)});

    // Decoration targets: balloons at three places, bunting, lantern, garland.
    for (int j = 0; j < 3; ++j) {
        // The balloons need two levels: holders "dec11" to "dec13", each with its own child
        // "dec1". Both are kept, since a target stays unseen while its holder is hidden.
        decoParents[0][j] = childPath(partyNode, {"dec1" + std::to_string(j + 1)});
        decoTargets[0][j] = dynamic_cast<pb::Sprite*>(childPath(decoParents[0][j], {"dec1"}));
    }
    // Bunting and garland sit directly under partyNode, so rows 1 and 3 of decoParents are not
    // filled here and must already be null. The cast gives null when the node is absent or not a
    // Sprite, and decorate skips such a target.
    decoTargets[1][0] = dynamic_cast<pb::Sprite*>(childPath(partyNode, {"dec2"}));
    decoParents[2][0] = childPath(partyNode, {"dec3"});
    decoTargets[2][0] = dynamic_cast<pb::Sprite*>(childPath(decoParents[2][0], {"dec3"}));
    decoTargets[3][0] = dynamic_cast<pb::Sprite*>(childPath(partyNode, {"dec4"}));
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < 3; ++j) {
            setShown(decoParents[c][j], false);
            setShown(decoTargets[c][j], false);
        }

    for (int k = 0; k < kItems; ++k)
        items[k] = tableItems[k].item = childPath(layoutRoot, {"item" + std::to_string(k + 1)});
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 6; ++i) {
            // The first category has no category digit in its names: c = 0, i = 4 gives "dec5",
            // while c = 2, i = 4 gives "dec35".
            const std::string name = c == 0 ? "dec" + std::to_string(i + 1)
                                            : "dec" + std::to_string(c + 1) + std::to_string(i + 1);
            choices[c][i] = childPath(layoutRoot, {name});
        }

    frame.createHints(true);  // hand, arrow, "indication.csb"
    if (frame.indicationNode) frame.indicationNode->setLocalZOrder(4);
    table = childPath(layoutRoot, {"tableDummy"});
    basket = childPath(layoutRoot, {"basketPart"});
    if (basket) basket->setLocalZOrder(4);
    birdNode = childPath(layoutRoot, {"birdFly"});
    birdTimeline = frame.attachTimeline(birdNode, "birdFly.csb");
    return true;
}

void GamePlaySceneParty::onEnter() {
    loadAd::onEnter();
    frame.enter(layoutRoot);  // interstitial, layout, indicator at 3, sparks, hand, exit menu
}

void GamePlaySceneParty::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    // Touches on categories and choices wait for decorating, which is set after a pause as long as
    // "btnscome". The pause is its own run, started by the last step.
    frame.introduction({
        wait(3),
        sound("sounds/party/speaking/start.mp3"),
        play(girl1Timeline, "breathing", true),
        play(birdTimeline, "fly", true),
        play(girl2Timeline, "breathing", true),
        play(boyTimeline, "breathing", true),
        play(partyTimeline, "ani", true),
        play(layoutTimeline, "btnscome"),
        // A category's grid would cut the buttons' arrival off.
        call([this] { frame.run({wait(frame.length(layoutTimeline, "btnscome")), ready(decorating)}); }),
    });
}

// Apart from picking up an item, no stage returns early, so a touch goes on to the later checks.
// What keeps stages apart is their gates, not the order of the loops.
bool GamePlaySceneParty::onTouchBegan(pb::Touch* touch, pb::Event*) {
    pb::Vec2 p;
    switch (frame.touchBegan(touch, p)) {
    case Head::Refused: return false;
    case Head::Left: return true;
    case Head::Continue: break;
    }

    // 1. A category brings its grid in; its arrival is not cut off.
    for (int c = 0; c < 4; ++c) {
        if (!frame.choose(decorating, inBox(categoryButtons[c], p))) continue;
        frame.click();
        const std::string grid = "gridCome" + std::to_string(c + 1);
        layoutTimeline->play(grid, false);
        // The busy time is read from the same animation that was just started, so grids of
        // different lengths are each covered in full.
        frame.busyFor(frame.length(layoutTimeline, grid));
    }
    // 2. A decoration; a later choice in the same category replaces it.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 6; ++i)
            if (frame.choose(decorating, inBox(choices[c][i], p))) decorate(c, i);
    // 3. The tick closes the decorating and brings the music player. Nothing
    // answers during its sequence (a choice would show the tick again and a
    // second tick would cut the player's arrival off).
    if (frame.take(tickReady, tick && tick->isVisible() && inBox(tick, p))) {
        frame.click();
        tick->setVisible(false);
        std::vector<Step> steps = {
            play(layoutTimeline, "tickPress"),
            wait(1),
            burstAgain(frame),
            sound("sounds/completion.mp3"),
            expression(frame),
        };
        // Once the music steps have begun a re-tick does not start them again.
        if (!musicStarted) {
            // The tick can be pressed again before the first music button, and that button may be
            // ready from the earlier round. It is closed again while the player arrives a second
            // time.
            musicReady[0] = false;
            frame.hideHand();
            steps.insert(steps.end(), {
                                          wait(1),
                                          play(layoutTimeline, "mucicPlayeCome"),
                                          wait(1),
                                          showHand(frame, musicHandPoint[0]),
                                          ready(musicReady[0]),
                                      });
        }
        frame.runBusy(steps);
    }
    // 4. The music buttons, one at a time.
    for (int m = 0; m < 4; ++m)
        if (frame.take(musicReady[m], inBox(musicButtons[m], p))) musicPressed(m);
    // 5. Picking up an item ends the handler.
    for (int k = 0; k < kItems; ++k) {
        // A refused pick moves on to the next item, so the lines below run for an item that is
        // really being dragged.
        if (!frame.choose(tableItems[k].ready, inBox(items[k], p)) || !tableItems[k].pick(true)) continue;
        frame.click();
        layoutTimeline->pause();
        if (frame.indicationTimeline) frame.indicationTimeline->play("indication13", true);
        // The layout timeline is held on this item's own frame for the whole drag, in place of its
        // looping pulse. Whoever ends the drag has to start the timeline again: itemDropped or
        // onTouchEnded.
        layoutTimeline->gotoFrameAndPause(itemPickFrame[k]);
        // The move and end handlers do no hit test of their own; they rely on this index to know
        // which item is held.
        currentItem = k;
        return true;
    }
    // 6. Eating, in the fixed order.
    for (int e = 0; e < kEats; ++e)
        if (frame.take(eatReady[e], inBox(eatNode(e), p))) eat(e);
    return true;
}

// Puts one picture on every target of the category: c = 0, i = 3 sets "deco/1/4.png" on all three
// balloons. Touch is off from here until the first step has changed the textures and shown the
// tick, so any new step placed before it lengthens that block.
void GamePlaySceneParty::decorate(int c, int i) {
    frame.click();
    disableSceneTouch();
    // A tick left from an earlier choice may still be pulsing; its action is stopped before
    // scaleUpDown starts a new one, and its gate stays closed until the new sequence reaches
    // ready.
    if (tick) tick->stopAllActions();
    tickReady = false;
    for (pb::Node* parent : decoParents[c]) setShown(parent, true);
    const std::string image = "deco/" + std::to_string(c + 1) + "/" + std::to_string(i + 1) + ".png";
    // The step runs later, so it copies c and image; references to these locals would dangle.
    frame.run({
        call([this, c, image] {
            for (pb::Sprite* target : decoTargets[c]) {
                if (!target) continue;
                target->setVisible(true);
                target->setTexture(image);
            }
            setShown(tick, true);
            enableSceneTouch();
            scaleUpDown(tick, 0.3f, 1.1f, 1);
        }),
        ready(tickReady),
        done(frame),
        expression(frame),
    });
}

// Each press plays "BtnPress" + (m + 1) and then prepares the next button: m = 0 points the hand
// at musicHandPoint[1] and opens musicReady[1]. The last press has no successor and brings the
// table instead.
void GamePlaySceneParty::musicPressed(int m) {
    frame.click();
    frame.hideHand();
    // Set at the first press, so a later tick repeats its own praise but leaves the music player
    // and its gates alone.
    musicStarted = true;
    currentMusicButton = m;
    // The table comes next: its hints play on the timeline the grids use, and
    // its arrival too, so a tick shown by a late choice goes with the grids.
    if (m == 3) {
        decorating = false;
        tickReady = false;
        if (tick) tick->stopAllActions();
        setShown(tick, false);
    }
    std::vector<Step> steps = {
        play(layoutTimeline, "BtnPress" + std::to_string(m + 1)),
        wait(1),
        sound("sounds/completion.mp3"),
        expression(frame),
        wait(1),
    };
    // The bound also protects the arrays: both have four entries, so m + 1 may reach 3 at most.
    if (m < 3) {
        steps.push_back(showHand(frame, musicHandPoint[m + 1]));
        steps.push_back(ready(musicReady[m + 1]));
    } else {
        // The table's arrival is a separate run started from this call, not part of the list given
        // to runBusy. The first item becomes ready after "tableCome" has had its second and the
        // item's pulse has begun.
        steps.push_back(call([this] {
            frame.run({
                play(layoutTimeline, "MuscicDone"),
                call([this] { playbackGroundMusic("sounds/party/party-music-turn-on.mp3"); }),
                wait(0.9f),
                burstAgain(frame),
                sound("sounds/completion.mp3"),
                wait(0.6667f),
                play(layoutTimeline, "tableCome"),
                wait(1),
                play(layoutTimeline, "itemAni1", true),
                ready(tableItems[0].ready),
                call([this] {
                    if (items[0]) items[0]->setLocalZOrder(1);
                }),
            });
        }));
    }
    frame.runBusy(steps);  // a re-tick or a grid would cut the press off
}

// Placing happens during the move, as soon as the item's box meets the table, without waiting for
// the finger to lift.
void GamePlaySceneParty::onTouchMoved(pb::Touch* touch, pb::Event*) {
    const pb::Vec2 p = frame.toLayer(touch);
    if (!frame.touchMoved(p)) return;  // the exit panel opened mid-drag
    const int k = currentItem;
    // After a drop the flags are cleared, so further moves of the same finger end here and cannot
    // drop the item twice.
    if (!tableItems[k].ready || !tableItems[k].dragging || !items[k]) return;
    // The item is moved first, so the table test below uses its new position.
    frame.follow(tableItems[k], p);
    if (tableItems[k].boxHits(table)) itemDropped(k);
}

// Plays the placed item's move and opens the next gate. For k = 2 that is "itemMove3", then item
// index 3 with "itemAni4"; the last item starts "foodAni1" and opens the first bite instead.
void GamePlaySceneParty::itemDropped(int k) {
    frame.dropped(tableItems[k]);  // flags cleared, hand hidden
    frame.indicatorRest();
    std::vector<Step> steps = {
        play(layoutTimeline, "itemMove" + std::to_string(k + 1)),
        wait(1.2f),
        burstAgain(frame),
        sound("sounds/party/item-dragged.mp3"),
        expression(frame),
    };
    if (k == kItems - 1) {
        steps.push_back(play(layoutTimeline, "foodAni1", true));
        steps.push_back(ready(eatReady[0]));
    } else {
        // Only the successor is opened, which makes the items come in index order. It is also
        // raised to z-order 1, as the first item was when the table came.
        const int next = k + 1;
        steps.push_back(sound("sounds/cleaning/speaking/drop2.mp3"));
        steps.push_back(burstAgain(frame));
        steps.push_back(expression(frame));
        steps.push_back(ready(tableItems[next].ready));
        steps.push_back(call([this, next] {
            if (items[next]) items[next]->setLocalZOrder(1);
        }));
        steps.push_back(play(layoutTimeline, "itemAni" + std::to_string(next + 1), true));
    }
    frame.run(steps);
}

// Turns a row of kEat into its node: e = 0 has item 8 and gives items[7], e = 6 the fork, e = 7
// the spoon. The index e is not checked here, so it must lie in 0 to kEats - 1; the result may be
// null, which inBox treats as a miss.
pb::Node* GamePlaySceneParty::eatNode(int e) const {
    const int item = kEat[e].item;
    if (item == 0) return fork;
    if (item < 0) return spoon;
    return items[item - 1];
}

// Plays one bite and then opens the next. The reference who must bind to a timeline member, not to
// a local copy, because the play steps use it after this method has returned.
void GamePlaySceneParty::eat(int e) {
    frame.click();
    eatReady[e] = false;
    layoutTimeline->play("eat" + std::to_string(e + 1), false);
    // The steps read the member itself when they run.
    pb::Timeline* const& who = kEat[e].eater == Eater::Boy     ? boyTimeline
                               : kEat[e].eater == Eater::Girl1 ? girl1Timeline
                                                               : girl2Timeline;
    const std::string line = "sounds/party/speaking/" + std::to_string(kEat[e].line) + ".mp3";
    std::vector<Step> steps = {wait(0.5f)};
    if (kEat[e].voiceFirst) {
        steps.push_back(sound("sounds/party/eat.mp3"));
        steps.push_back(sound(line));
        steps.push_back(play(who, "eat"));
    } else {
        steps.push_back(play(who, "eat"));
        steps.push_back(sound("sounds/party/eat.mp3"));
        steps.push_back(sound(line));
    }
    // Lets the bite finish before the eater returns to the breathing loop. With the half second
    // before and the second after, the next food opens at least 4.833 seconds after the touch.
    steps.push_back(wait(3.333f));
    steps.push_back(play(who, "breathing", true));
    steps.push_back(done(frame));
    steps.push_back(wait(1));
    // Names count from 1 and gates from 0: after e = 0 come "foodAni2" and eatReady[1]. The last
    // step has no next food and ends the activity with completion.
    if (e + 1 < kEats) {
        steps.push_back(play(layoutTimeline, "foodAni" + std::to_string(e + 2), true));
        steps.push_back(ready(eatReady[e + 1]));
    } else {
        steps.push_back(wait(0.3f));
        steps.push_back(completion(frame));
    }
    frame.run(steps);
}

// currentItem keeps its value after a drag, so a touch that picked up nothing also reaches this
// check and leaves because that item is no longer dragging. An item already placed during the move
// leaves here too.
void GamePlaySceneParty::onTouchEnded(pb::Touch*, pb::Event*) {
    frame.touchEnded();
    const int k = currentItem;
    if (!tableItems[k].dragging) return;
    // Released off the table: home again, the item stays ready; its pulse
    // comes back only if it is not picked up or placed meanwhile.
    const std::string ani = "itemAni" + std::to_string(k + 1);
    // The pick left the timeline paused, so the pulse has to be played anew. The callback may run
    // after this method ends and therefore holds its own copy of ani.
    frame.released(tableItems[k], [this, ani] { layoutTimeline->play(ani, true); });
}
