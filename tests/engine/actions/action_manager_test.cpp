// Action manager: first-step timing rule, pause/resume, removal from inside
// callbacks (self, others, the target's clean-up and destruction), and that
// actions and nodes are freed.
#include "engine/actions/ActionManager.h"

#include "ActionTestUtil.h"

using namespace pb;
using tt::test::ActionsFixture;

namespace {

class ActionManagerTest : public ActionsFixture {};

// An action's first step gets the time since it was added: 0 when added in
// the current frame (input, tasks, a callback in the pass), dt when added
// before the frame began.
TEST_F(ActionManagerTest, FirstStepGetsTimeSinceAdded) {
    Node* n = node();
    auto run = [&](const char* name) { n->runAction(Sequence::create(DelayTime::create(0.1), mark(name), nullptr)); };
    frames(2);
    run("between");                         // after frame 2, before frame 3
    frame([&] { run("input"); });           // in frame 3, before the pass
    n->runAction(Sequence::create(DelayTime::create(0.1 - 1.0 / 30),
                                  CallFunc::create([&] { run("callback"); }), nullptr));  // fires in frame 5
    frames(10);
    // between: 3 steps of dt (frames 3..5); input: 0 in frame 3, then dt; callback: added in frame 5's pass.
    EXPECT_EQ(log, (std::vector<std::string>{"between@5", "input@6", "callback@8"}));
}

// Zero-duration actions added from a callback take effect in that frame.
TEST_F(ActionManagerTest, ActionsAddedDuringThePassRunAtItsEnd) {
    Node* a = node();
    Node* b = node();
    b->setOpacity(255);
    a->runAction(Sequence::create(DelayTime::create(0.1), CallFunc::create([&] {
                                      b->runAction(Place::create(Vec2(7, 7)));
                                      b->runAction(TintTo::create(0, 1, 2, 3));
                                      b->runAction(Sequence::create(FadeOut::create(0), mark("chained"), nullptr));
                                      b->runAction(CallFunc::create([&] { a->runAction(mark("second-hop")); }));
                                  }),
                                  nullptr));
    frames(2);
    EXPECT_EQ(b->getPosition(), Vec2::ZERO);
    frame();
    EXPECT_EQ(b->getPosition(), Vec2(7, 7));
    EXPECT_EQ(b->getColor(), Color3B(1, 2, 3));
    EXPECT_EQ(b->getOpacity(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"chained@3", "second-hop@3"}));
    EXPECT_EQ(am->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionManagerTest, PausedTimeDoesNotCount) {
    Node* n = node();
    n->setPosition(0, 0);
    n->runAction(MoveBy::create(1.0, Vec2(30, 0)));
    frames(10);
    EXPECT_NEAR(n->getPositionX(), 10, 1e-3);
    n->pause();
    EXPECT_TRUE(am->isTargetPaused(n));
    frames(20);
    EXPECT_NEAR(n->getPositionX(), 10, 1e-3);
    n->resume();  // between frames: the next frame counts its full dt
    frames(19);
    EXPECT_NEAR(n->getPositionX(), 29, 1e-3);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    frame();
    EXPECT_NEAR(n->getPositionX(), 30, 1e-3);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

// A node built before it enters the scene: its actions wait and start counting
// when it is entered.
TEST_F(ActionManagerTest, ActionsOfANodeNotYetRunningWaitForEnter) {
    Node* n = Node::create();
    n->retain();
    n->runAction(Sequence::create(DelayTime::create(0.2), mark("entered+0.2"), nullptr));
    EXPECT_TRUE(am->isTargetPaused(n));
    frames(30);
    EXPECT_TRUE(log.empty());
    root->addChild(n);  // after frame 30
    n->release();
    frames(6);
    EXPECT_EQ(log, (std::vector<std::string>{"entered+0.2@36"}));
}

TEST_F(ActionManagerTest, CallbackStopsItsOwnSequence) {
    Node* n = node();
    Action* seq = nullptr;
    seq = n->runAction(Sequence::create(mark("a"), CallFunc::create([&] { n->stopAction(seq); }), mark("never"),
                                        DelayTime::create(0.1), mark("never2"), nullptr));
    frames(10);
    EXPECT_EQ(log, (std::vector<std::string>{"a@1"}));
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

// A callback that stops everything on its target: the target's other actions
// do not run in that frame or later; actions of other targets go on.
TEST_F(ActionManagerTest, CallbackStopsAllActionsOfItsTarget) {
    Node* n = node();
    Node* other = node();
    n->runAction(Sequence::create(DelayTime::create(0.1), CallFunc::create([&] { n->stopAllActions(); }), mark("never"), nullptr));
    n->runAction(Sequence::create(DelayTime::create(0.1), mark("sibling"), nullptr));
    n->runAction(RepeatForever::create(Sequence::create(DelayTime::create(0.05), mark("loop"), nullptr)));
    other->runAction(Sequence::create(DelayTime::create(0.1), mark("other"), nullptr));
    frames(10);
    EXPECT_EQ(log, (std::vector<std::string>{"loop@2", "other@3"}));
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

// Removing a target not yet stepped in this frame: its action does not run.
// The control (the same callback removing nothing) shows it was due then.
TEST_F(ActionManagerTest, CallbackRemovesAnotherTargetsAction) {
    for (bool removes : {false, true}) {
        SCOPED_TRACE(removes ? "removes" : "control");
        log.clear();
        const int s = frameNo;
        Node* first = node();
        Node* second = node();
        first->runAction(Sequence::create(DelayTime::create(0.1), CallFunc::create([this, second, removes] {
                                              log.push_back("first");
                                              if (removes) second->stopAllActions();
                                          }),
                                          nullptr));
        second->runAction(Sequence::create(DelayTime::create(0.1), mark("second"), nullptr));
        frames(5);
        if (removes) EXPECT_EQ(log, std::vector<std::string>{"first"});
        else EXPECT_EQ(log, (std::vector<std::string>{"first", "second@" + std::to_string(s + 3)}));
    }
}

// The target removed from the scene (and destroyed) from inside its own
// sequence: nothing after the removal runs, nothing leaks.
TEST_F(ActionManagerTest, TargetRemovedAndDestroyedInsideItsSequence) {
    struct Case {
        const char* name;
        std::function<FiniteTimeAction*(Node*)> removal;
    };
    const std::vector<Case> cases = {
        {"RemoveSelf", [](Node*) { return RemoveSelf::create(); }},
        {"CallFuncN removeFromParent", [](Node*) { return CallFuncN::create([](Node* t) { t->removeFromParent(); }); }},
        {"CallFunc on captured node", [](Node* n) { return CallFunc::create([n] { n->removeFromParentAndCleanup(true); }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const int s = frameNo;
        long before = Ref::liveCount();
        {
            Node* n = node();
            Node* child = Node::create();
            n->addChild(child);
            n->runAction(MoveBy::create(1.0, Vec2(10, 0)));
            n->runAction(Sequence::create(DelayTime::create(0.1), mark("before"), c.removal(n), mark("never"),
                                          MoveBy::create(1, Vec2(1, 1)), nullptr));
            n->runAction(Sequence::create(DelayTime::create(0.1), mark("never-sibling"), nullptr));
            // Stepped after its parent's actions; the parent's clean-up stops it.
            child->runAction(RepeatForever::create(Sequence::create(DelayTime::create(0.05), mark("child"), nullptr)));
            drain();
        }
        frames(6);
        EXPECT_EQ(log, (std::vector<std::string>{"child@" + std::to_string(s + 2), "before@" + std::to_string(s + 3)}));
        EXPECT_EQ(root->getChildrenCount(), 0u);
        EXPECT_EQ(am->getNumberOfRunningActions(), 0u);
        EXPECT_EQ(Ref::liveCount(), before);
    }
}

// A callback that destroys a node outright (last reference released) in the
// middle of the pass, including a target later in the order.
TEST_F(ActionManagerTest, CallbackDestroysAnotherTarget) {
    long before = Ref::liveCount();
    Node* keeper = node();
    Node* victim = Node::create();
    victim->retain();  // our only reference once drained; not in the scene
    keeper->runAction(Sequence::create(DelayTime::create(0.1), CallFunc::create([&] {
                                           victim->release();
                                           victim = nullptr;
                                       }),
                                       mark("keeper"), nullptr));
    // Added after the keeper's, so stepped after it in the frame.
    am->addAction(Sequence::create(DelayTime::create(0.1), mark("victim"), nullptr), victim, false);
    drain();
    frames(4);
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"keeper@3"}));
    keeper->removeFromParent();
    drain();
    EXPECT_EQ(Ref::liveCount(), before);
}

TEST_F(ActionManagerTest, FinishedAndStoppedActionsAreFreed) {
    {
        Node* n = node();
        for (int i = 0; i < 50; ++i) {
            n->runAction(Sequence::create(MoveBy::create(0.1 * (i % 5), Vec2(1, 0)), EaseBackOut::create(ScaleTo::create(0.2, 2)),
                                          CallFuncND::create([](Node*, void*) {}, nullptr), nullptr));
            n->runAction(RepeatForever::create(Spawn::create(FadeIn::create(0.1), RotateBy::create(0.2, 5), nullptr)));
        }
        drain();
    }
    const long running = Ref::liveCount();
    frames(30);
    EXPECT_LT(Ref::liveCount(), running);  // finished sequences are gone
    EXPECT_EQ(am->getNumberOfRunningActions(), 50u);
    root->removeAllChildren();
    drain();
    EXPECT_EQ(Ref::liveCount(), baseline);
    EXPECT_EQ(am->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionManagerTest, TagsFindAndRemove) {
    Node* n = node();
    auto tagged = [&](int tag, const char* name) {
        auto* a = Sequence::create(DelayTime::create(0.1), mark(name), nullptr);
        a->setTag(tag);
        n->runAction(a);
        return a;
    };
    Action* a1 = tagged(1, "one");
    tagged(2, "two-a");
    tagged(2, "two-b");
    tagged(3, "three");
    EXPECT_EQ(n->getActionByTag(1), a1);
    EXPECT_EQ(n->getActionByTag(9), nullptr);
    n->stopActionByTag(1);
    n->stopAllActionsByTag(2);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    frames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"three@3"}));
}

struct Receiver : Ref {
    std::vector<std::pair<Node*, void*>> calls;
    void onCall(Node* n, void* data) { calls.emplace_back(n, data); }
};

// The bridge form: a member function called with the node and data, skipped
// once the object is gone.
TEST_F(ActionManagerTest, CallFuncNDHoldsItsObjectWeakly) {
    auto* live = new Receiver();
    auto* gone = new Receiver();
    int data = 42;
    Node* n = node();
    n->runAction(Sequence::create(DelayTime::create(0.1),
                                  CallFuncND::create(live, PB_CALLFUNCND_SELECTOR(Receiver::onCall), &data),
                                  CallFuncND::create(gone, &Receiver::onCall, &data), nullptr));
    gone->release();  // destroyed before the call is due
    frames(3);
    ASSERT_EQ(live->calls.size(), 1u);
    EXPECT_EQ(live->calls[0].first, n);
    EXPECT_EQ(live->calls[0].second, &data);
    live->release();
}

TEST_F(ActionManagerTest, RunningOneActionTwiceIsRefused) {
    Node* a = node();
    Node* b = node();
    auto* move = MoveBy::create(0.5, Vec2(10, 0));
    move->retain();
    a->runAction(move);
    b->runAction(move);
    EXPECT_EQ(b->getNumberOfRunningActions(), 0u);
    frames(15);
    EXPECT_NEAR(a->getPositionX(), 10, 1e-4);
    EXPECT_EQ(b->getPositionX(), 0);
    // Once finished it may run again.
    frames(1);
    b->runAction(move);
    frames(15);
    EXPECT_NEAR(b->getPositionX(), 10, 1e-4);
    move->release();
}

}  // namespace
