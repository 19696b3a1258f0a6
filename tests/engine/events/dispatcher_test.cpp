// Event dispatcher: listener order, one-by-one touch claiming and swallowing,
// pausing, removal while dispatching, keyboard, custom and acceleration events.
#include "engine/events/EventDispatcher.h"

#include <gtest/gtest.h>

#include "EventsFixture.h"
#include "engine/events/Device.h"
#include "engine/scene/Transition.h"

using namespace pb;
using namespace pb::test;

namespace {

using Log = std::vector<std::string>;

// No listener here claims, so swallowing has no effect and the log shows the whole round. Negative
// fixed priorities come first in rising order, -9 then -2, the tree follows from front to back,
// and positive 3 closes. In the tree, global z-order 5 puts g ahead despite its local -5, b at 2
// precedes the subtree of a at 0, and a runs between its children at 1 and -1.
TEST_F(EventsTest, ListenersRunFrontMostFirstBetweenFixedPriorities) {
    // Tree (local z in brackets), all covering the same area:
    //   scene
    //     a [0]      with children  aBack [-1], aFront [1]
    //     b [2]
    //     g [-5]     global z-order 5: in front of everything
    Rect all(0, 0, 960, 640);
    Node* a = box(scene, all, 0);
    Node* aBack = box(a, all, -1);
    Node* aFront = box(a, all, 1);
    Node* b = box(scene, all, 2);
    Node* g = box(scene, all, -5);
    g->setGlobalZOrder(5);
    // Register in a scrambled order: the tree decides, not registration.
    logTouches(aBack, "aBack", false, true);
    logTouches(b, "b", false, true);
    logTouches(a, "a", false, true);
    logTouches(g, "g", false, true);
    logTouches(aFront, "aFront", false, true);
    // A null node makes the helper build the listener without registering it, which leaves it free
    // for a fixed priority.
    dispatcher->addEventListenerWithFixedPriority(logTouches(nullptr, "after", false, true), 3);
    dispatcher->addEventListenerWithFixedPriority(logTouches(nullptr, "before", false, true), -2);
    dispatcher->addEventListenerWithFixedPriority(logTouches(nullptr, "first", false, true), -9);

    tap(10, 10);
    EXPECT_EQ(log, (Log{"first:began", "before:began", "g:began", "b:began", "aFront:began", "a:began",
                        "aBack:began", "after:began"}));

    // Reordering the tree changes the order on the next touch.
    log.clear();
    // At 2 aBack passes its sibling aFront at 1, and b at -1 falls behind a together with a's
    // children.
    a->reorderChild(aBack, 2);
    scene->reorderChild(b, -1);
    tap(10, 10);
    EXPECT_EQ(log, (Log{"first:began", "before:began", "g:began", "aBack:began", "aFront:began", "a:began",
                        "b:began", "after:began"}));
}

struct SwallowCase {
    const char* what;
    bool frontClaims;
    bool frontSwallows;
    Log expected;
};

TEST_F(EventsTest, ClaimingAndSwallowingDecideWhoSeesATouch) {
    const SwallowCase cases[] = {
        {"claims and swallows: hidden from the back", true, true,
         {"front:began", "front:moved", "front:ended"}},
        {"claims without swallowing: the back sees began, claims too", true, false,
         {"front:began", "back:began", "front:moved", "back:moved", "front:ended", "back:ended"}},
        {"refuses while swallowing is set: passes on", false, true,
         {"front:began", "back:began", "back:moved", "back:ended"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one scene and dispatcher, so listeners, nodes and log of the case before
        // are cleared first.
        dispatcher->removeAllEventListeners();
        scene->removeAllChildren();
        log.clear();
        Node* back = box(scene, Rect(0, 0, 960, 640), 0);
        Node* front = box(scene, Rect(0, 0, 960, 640), 1);
        logTouches(front, "front", c.frontClaims, c.frontSwallows);
        // The back listener would claim in each case, so whether it logs anything depends on the
        // front one alone.
        logTouches(back, "back", true, true);
        // All three phases wait in the queue and are delivered in order within the single frame
        // below.
        touch(TouchPhase::Began, 5, 5);
        touch(TouchPhase::Moved, 6, 6);
        touch(TouchPhase::Ended, 7, 7);
        frames();
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(EventsTest, ClaimedTouchKeepsItsListenerAndItsPoints) {
    Node* n = box(scene, Rect(0, 0, 960, 640));
    std::vector<std::pair<int, std::string>> seen;  // touch id, phase
    // Filled by the move handler, so after the test they hold what the last move of touch 1
    // reported: where it began, where the move before left it, and where it is now.
    Vec2 start, previous, location;
    auto* l = EventListenerTouchOneByOne::create();
    // Claims only touches that begin on the left half.
    l->onTouchBegan = [&](Touch* t, Event* e) {
        EXPECT_EQ(e->getCurrentTarget(), n);
        seen.push_back({t->getID(), "began"});
        // Touch 1 at x 100 is claimed; touch 2 at x 700 is not. The position is tested only at the
        // beginning, so the later move of touch 1 to x 800 still arrives.
        return t->getLocation().x < 480;
    };
    l->onTouchMoved = [&](Touch* t, Event*) {
        seen.push_back({t->getID(), "moved"});
        start = t->getStartLocation();
        previous = t->getPreviousLocation();
        location = t->getLocation();
    };
    l->onTouchEnded = [&](Touch* t, Event*) { seen.push_back({t->getID(), "ended"}); };
    dispatcher->addEventListenerWithSceneGraphPriority(l, n);

    touch(TouchPhase::Began, 100, 100, 1);
    touch(TouchPhase::Began, 700, 100, 2);  // refused: its moves never arrive
    frames();
    touch(TouchPhase::Moved, 120, 110, 1);
    touch(TouchPhase::Moved, 300, 100, 2);
    frames();
    touch(TouchPhase::Moved, 800, 90, 1);  // leaving the half does not matter once claimed
    touch(TouchPhase::Ended, 300, 100, 2);
    frames();
    touch(TouchPhase::Ended, 800, 90, 1);
    frames();

    // Touch 2 appears once, for the beginning it was asked about. Its move and its end are missing
    // because the listener refused it.
    std::vector<std::pair<int, std::string>> expected = {
        {1, "began"}, {2, "began"}, {1, "moved"}, {1, "moved"}, {1, "ended"}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(start, Vec2(100, 100));
    EXPECT_EQ(previous, Vec2(120, 110));
    EXPECT_EQ(location, Vec2(800, 90));
    // Once both fingers have lifted, neither the listener's claims nor the dispatcher's set of
    // active touches may keep an id.
    EXPECT_EQ(l->claimedCount(), 0u);
    EXPECT_TRUE(dispatcher->getActiveTouchIds().empty());
}

// The game's scene change: a touch handler removes every listener and builds
// the next scene (whose layer registers its own listeners) in the same call.
TEST_F(EventsTest, HandlerThatRemovesAllListenersAndBuildsTheNextScene) {
    Node* back = box(scene, Rect(0, 0, 960, 640), 0);
    Node* front = box(scene, Rect(0, 0, 960, 640), 1);
    logTouches(back, "oldBack", true, true);
    dispatcher->addEventListenerWithFixedPriority(logTouches(nullptr, "oldFixed", true, false), 5);
    auto* kb = EventListenerKeyboard::create();
    kb->onKeyReleased = [&](KeyCode, Event*) { log.push_back("oldKey"); };
    dispatcher->addEventListenerWithFixedPriority(kb, 3);

    Scene* next = nullptr;
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(false);  // without removal the back layer would see the touch
    l->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("old:began");
        // This also removes the listener whose handler is running. The dispatcher has to keep it
        // alive until the call returns, because the lines below still use the captures stored in
        // its callback.
        dispatcher->removeAllEventListeners();
        next = Scene::create();
        Layer* layer = Layer::create();
        next->addChild(layer);
        // The layer's scene is not running yet, so this listener gets neither of the two taps
        // queued for this frame.
        logTouches(layer, "new", true, true);
        auto* nkb = EventListenerKeyboard::create();
        nkb->onKeyReleased = [&](KeyCode, Event*) { log.push_back("newKey"); };
        dispatcher->addEventListenerWithFixedPriority(nkb, 3);
        // Added during dispatch on a node that runs: not for this touch.
        logTouches(front, "lateOnOld", true, true);
        // The old scene still runs while the second tap is handed out, which is why lateOnOld can
        // claim it before the transition cancels it.
        d->replaceScene(TransitionFade::create(0.5, next));
        return true;  // claims, though the listener is gone
    };
    l->onTouchEnded = [&](Touch*, Event*) { log.push_back("old:ended"); };
    dispatcher->addEventListenerWithSceneGraphPriority(l, front);

    touch(TouchPhase::Began, 10, 10);
    // The second touch gets a round of its own after the first has finished, so it meets the
    // listeners as the first handler left them.
    touch(TouchPhase::Began, 20, 20, 2);  // a second quick tap in the same frame
    frames();
    touch(TouchPhase::Ended, 10, 10);
    frames();
    // The second tap reaches only the listener added during the first one;
    // the transition then cancels it. The first touch's end reaches no one.
    EXPECT_EQ(log, (Log{"old:began", "lateOnOld:began", "lateOnOld:cancelled"}));

    // Twenty steps of 1/30 s make about 0.67 s, enough for the 0.5 s fade to finish.
    frames(20);  // the transition ends; the old scene's listeners go with it
    ASSERT_EQ(d->getRunningScene(), next);
    // The new scene's touch listener and the new key listener remain; lateOnOld went with the old
    // scene.
    EXPECT_EQ(dispatcher->getListenerCount(), 2u);
    log.clear();
    tap(30, 30);
    // Only the release handler is set on the key listener, so this press adds nothing to the log.
    d->queueKey(KeyCode::Back, true);
    d->queueKey(KeyCode::Back, false);
    frames();
    EXPECT_EQ(log, (Log{"new:began", "new:ended", "newKey"}));
}

TEST_F(EventsTest, ListenerRemovedByAnEarlierHandlerGetsNothingOfTheCurrentTouch) {
    Node* back = box(scene, Rect(0, 0, 960, 640), 0);
    Node* front = box(scene, Rect(0, 0, 960, 640), 1);
    auto* backListener = logTouches(back, "back", true, true);
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("front:began");
        // The back listener is still due in this round and would be reached, since the front one
        // refuses the touch. Its silence therefore comes from the removal alone.
        dispatcher->removeEventListener(backListener);
        return false;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(l, front);
    tap(5, 5);
    EXPECT_EQ(log, (Log{"front:began"}));
}

// What the dispatcher holds goes when it is done with it: a listener dropped by
// an earlier handler lives to the end of the round and no longer, one dropped
// outside a round goes at once, and a finger goes when it lifts even while a
// dropped listener had claimed it.
TEST_F(EventsTest, ListenersAndTouchesGoWhenTheDispatcherIsDoneWithThem) {
    Node* back = box(scene, Rect(0, 0, 960, 640), 0);
    Node* front = box(scene, Rect(0, 0, 960, 640), 1);
    // Weak pointers show when an object dies without keeping it alive, so the dispatcher's own
    // hold is what gets measured.
    WeakPtr<EventListener> dropped(logTouches(back, "back", true, false));
    WeakPtr<EventListener> idle(logTouches(back, "idle", false, false));
    WeakPtr<Touch> finger;
    bool droppedAliveInRound = false;
    auto* claimer = EventListenerTouchOneByOne::create();
    claimer->onTouchBegan = [&](Touch* t, Event*) {
        finger = WeakPtr<Touch>(t);
        log.push_back("front:began");
        return true;
    };
    claimer->onTouchEnded = [&](Touch*, Event*) {
        log.push_back("front:ended");
        // The dropped listener claimed this touch too and would get its end next. Removed here, it
        // has to miss that call, yet stay alive until the round is over.
        dispatcher->removeEventListener(dropped.get());
        droppedAliveInRound = !dropped.expired();
    };
    dispatcher->addEventListenerWithSceneGraphPriority(claimer, front);
    frames();  // the pool lets go of what create() made: the dispatcher holds the rest

    // With the pool drained and no round under way, the dispatcher was the last holder, so the
    // listener dies within this call.
    dispatcher->removeEventListener(idle.get());
    EXPECT_TRUE(idle.expired()) << "dropped outside a round: gone at once";

    touch(TouchPhase::Began, 5, 5);
    frames();
    ASSERT_FALSE(finger.expired()) << "a finger that is down stays";
    touch(TouchPhase::Ended, 5, 5);
    frames();
    EXPECT_EQ(log, (Log{"front:began", "back:began", "front:ended"}));
    EXPECT_TRUE(droppedAliveInRound) << "the round still holds it";
    EXPECT_TRUE(dropped.expired()) << "and lets go when it ends";
    // The touch goes although one of its two claimers was removed before receiving its end.
    EXPECT_TRUE(finger.expired());
    // Only the claimer is left.
    EXPECT_EQ(dispatcher->getListenerCount(), 1u);
}

TEST_F(EventsTest, HandlerThatRemovesItsOwnNodeFinishesSafely) {
    Node* n = box(scene, Rect(0, 0, 960, 640));
    Node* back = box(scene, Rect(0, 0, 960, 640), -1);
    logTouches(back, "back", true, true);
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);  // still swallows what it claimed
    l->onTouchBegan = [&](Touch*, Event* e) {
        n->removeFromParent();  // last reference gone; cleanup drops the listener
        // The event must still name n as its target after the removal, and n must still be
        // readable, now as a node that no longer runs.
        log.push_back(e->getCurrentTarget() == n ? "self:began" : "?");
        log.push_back(n->isRunning() ? "running" : "stopped");
        // The claim counts although the listener is already dropped. With swallowing set, the
        // touch stays hidden from the back listener, so the log ends with the two entries made
        // here.
        return true;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(l, n);
    tap(5, 5);
    EXPECT_EQ(log, (Log{"self:began", "stopped"}));
    EXPECT_EQ(dispatcher->getListenerCount(), 1u);
}

// Covers three ways of not running: paused in the tree, not yet added, and removed without
// cleanup. All the listeners refuse, so any node that did run would show in the log.
TEST_F(EventsTest, NodesThatDoNotRunGetNothing) {
    Node* paused = box(scene, Rect(0, 0, 960, 640), 3);
    Node* detached = Node::create();  // never added
    Node* removed = box(scene, Rect(0, 0, 960, 640), 2);
    Node* plain = box(scene, Rect(0, 0, 960, 640), 1);
    logTouches(paused, "paused", false, false);
    logTouches(detached, "detached", false, false);
    logTouches(removed, "removed", false, false);
    logTouches(plain, "plain", false, false);
    paused->pause();
    // Holds the node across its time outside the tree, so it can be added again below; the release
    // at the end of the test balances this.
    removed->retain();
    removed->removeFromParentAndCleanup(false);  // keeps its listener, not running
    tap(5, 5);
    EXPECT_EQ(log, (Log{"plain:began"}));

    log.clear();
    paused->resume();
    // Adding the node again is enough for its kept listener to work. Its local z of 2 places it
    // between paused at 3 and plain at 1.
    scene->addChild(removed, 2);
    tap(5, 5);
    EXPECT_EQ(log, (Log{"paused:began", "removed:began", "plain:began"}));
    removed->release();
}

TEST_F(EventsTest, NodeListenersGoWithTheNode) {
    Node* parent = box(scene, Rect(0, 0, 10, 10));
    Node* child = box(parent, Rect(0, 0, 10, 10));
    logTouches(parent, "parent", false, false);
    logTouches(child, "child", false, false);
    auto* kb = EventListenerKeyboard::create();
    kb->onKeyPressed = [](KeyCode, Event*) {};
    dispatcher->addEventListenerWithSceneGraphPriority(kb, child);
    // Two touch listeners and one keyboard listener: the count covers all kinds together.
    EXPECT_EQ(dispatcher->getListenerCount(), 3u);
    parent->removeFromParent();  // cleanup recurses into the child
    EXPECT_EQ(dispatcher->getListenerCount(), 0u);

    // A node destroyed without cleanup still drops its listeners.
    {
        Node* orphan = Node::create();
        orphan->retain();
        logTouches(orphan, "orphan", false, false);
        EXPECT_EQ(dispatcher->getListenersForTarget(orphan).size(), 1u);
        // Balances the retain only. The pool still has its count from create(), so the node and
        // its listener live on until the next frame drains the pool.
        orphan->release();
    }
    frames();  // drains the pool: the orphan dies
    EXPECT_EQ(dispatcher->getListenerCount(), 0u);
}

// Three registrations have to be turned down: a touch listener without onTouchBegan, a listener
// that already has a node, and a fixed priority of 0. A refusal leaves the listener as it was.
TEST_F(EventsTest, RegistrationMistakesAreRefused) {
    Node* n = box(scene, Rect(0, 0, 10, 10));
    auto* noBegan = EventListenerTouchOneByOne::create();
    dispatcher->addEventListenerWithSceneGraphPriority(noBegan, n);
    EXPECT_FALSE(noBegan->isRegistered());

    auto* l = logTouches(n, "one", false, false);
    // The refused second call must not disturb the first registration, so the listener stays tied
    // to n.
    dispatcher->addEventListenerWithSceneGraphPriority(l, scene);  // second target: needs a clone
    EXPECT_EQ(l->getAssociatedNode(), n);
    // A clone counts as a listener of its own and carries the same callbacks, so it logs under the
    // same name. One tap therefore gives "one:began" twice.
    dispatcher->addEventListenerWithSceneGraphPriority(l->clone(), scene);

    auto* zero = logTouches(nullptr, "zero", false, false);
    dispatcher->addEventListenerWithFixedPriority(zero, 0);
    EXPECT_FALSE(zero->isRegistered());
    EXPECT_EQ(dispatcher->getListenerCount(), 2u);

    tap(5, 5);
    EXPECT_EQ(log, (Log{"one:began", "one:began"}));
}

// Touches that arrive while the listener or the dispatcher is off are lost, not saved up: after
// both are on again the log is still empty, and only the third tap shows.
TEST_F(EventsTest, DisabledListenerAndDisabledDispatcherDeliverNothing) {
    Node* n = box(scene, Rect(0, 0, 10, 10));
    auto* l = logTouches(n, "n", true, true);
    l->setEnabled(false);
    tap(5, 5);
    l->setEnabled(true);
    dispatcher->setEnabled(false);
    tap(5, 5);
    dispatcher->setEnabled(true);
    EXPECT_TRUE(log.empty());
    tap(5, 5);
    EXPECT_EQ(log, (Log{"n:began", "n:ended"}));
}

TEST_F(EventsTest, KeyboardPressAndReleaseReachListenersInOrder) {
    Node* layer = box(scene, Rect(0, 0, 960, 640));
    std::vector<std::string> keys;
    auto name = [](KeyCode k) {
        return k == KeyCode::Back ? "back" : k == KeyCode::Backspace ? "backspace" : "other";
    };
    auto* graph = EventListenerKeyboard::create();
    graph->onKeyPressed = [&](KeyCode k, Event*) { keys.push_back(std::string("graph+") + name(k)); };
    graph->onKeyReleased = [&](KeyCode k, Event*) { keys.push_back(std::string("graph-") + name(k)); };
    dispatcher->addEventListenerWithSceneGraphPriority(graph, layer);
    auto* fixed = EventListenerKeyboard::create();
    // This listener handles releases only, so the press of Back yields one entry while each
    // release yields two, with the tree's listener ahead of fixed priority 3.
    fixed->onKeyReleased = [&](KeyCode k, Event* e) {
        keys.push_back(std::string("fixed-") + name(k));
        EXPECT_EQ(static_cast<EventKeyboard*>(e)->getKeyCode(), k);
    };
    dispatcher->addEventListenerWithFixedPriority(fixed, 3);

    d->queueKey(KeyCode::Back, true);
    d->queueKey(KeyCode::Back, false);
    // A release with no press before it is delivered all the same; the dispatcher does not pair
    // the two.
    d->queueKey(KeyCode::Backspace, false);
    frames();
    EXPECT_EQ(keys, (Log{"graph+back", "graph-back", "fixed-back", "graph-backspace", "fixed-backspace"}));
    EXPECT_TRUE(isBackKey(KeyCode::Escape));
    EXPECT_FALSE(isBackKey(KeyCode::Backspace));
}

TEST_F(EventsTest, CustomEventsGoByNameAndStopPropagationEndsTheRound) {
    std::vector<std::string> got;
    // Travels as an untyped pointer, so the listener must cast it to the type that was sent.
    // Dispatch runs the listeners before it returns, so a local variable lives long enough.
    int payload = 42;
    dispatcher->addCustomEventListener("score", [&](EventCustom* e) {
        got.push_back("first:" + std::to_string(*static_cast<int*>(e->getUserData())));
    });
    dispatcher->addCustomEventListener("other", [&](EventCustom*) { got.push_back("other"); });
    auto* stopper = EventListenerCustom::create("score", [&](EventCustom* e) {
        got.push_back("stopper");
        e->stopPropagation();
    });
    // Priority -1 puts the stopper ahead of the listener added by name, although it was registered
    // later. Stopping there keeps the event from the other listener until the stopper is removed.
    dispatcher->addEventListenerWithFixedPriority(stopper, -1);

    dispatcher->dispatchCustomEvent("score", &payload);
    EXPECT_EQ(got, (Log{"stopper"}));
    dispatcher->removeEventListener(stopper);
    got.clear();
    dispatcher->dispatchCustomEvent("score", &payload);
    EXPECT_EQ(got, (Log{"first:42"}));
    // Removal goes by name: "score" then finds no one, while the listener for "other" still
    // answers.
    dispatcher->removeCustomEventListeners("score");
    got.clear();
    dispatcher->dispatchCustomEvent("score", &payload);
    dispatcher->dispatchCustomEvent("other");
    EXPECT_EQ(got, (Log{"other"}));
}

TEST_F(EventsTest, AccelerationIsDeliveredOnlyWhileTheAccelerometerIsOn) {
    Node* layer = box(scene, Rect(0, 0, 960, 640));
    std::vector<double> xs;
    auto* l = EventListenerAcceleration::create([&](Acceleration* a, Event*) { xs.push_back(a->x); });
    dispatcher->addEventListenerWithSceneGraphPriority(l, layer);
    // Set explicitly, since the switch belongs to Device and not to the director that each test
    // builds anew. The test turns it off again at the end.
    Device::setAccelerometerEnabled(false);
    // This reading is dropped for good: switching the accelerometer on later does not bring 0.5
    // back.
    d->queueAcceleration(0.5f, 0, 0);
    frames();
    Device::setAccelerometerEnabled(true);
    d->queueAcceleration(0.25f, 0.1f, -1);
    frames();
    Device::setAccelerometerEnabled(false);
    // Exact comparison works because 0.25 has an exact binary form, so widening it from float to
    // double does not change it.
    EXPECT_EQ(xs, (std::vector<double>{0.25}));
}

}  // namespace
