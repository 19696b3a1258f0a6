// Scheduler: keyed timers (interval, repeat, delay) without drift, per-frame
// updates, order within a frame, pause/resume, unscheduling from callbacks.
#include "engine/actions/Scheduler.h"

#include <algorithm>

#include "ActionTestUtil.h"

using namespace pb;
using tt::test::ActionsFixture;

namespace {

class SchedulerTest : public ActionsFixture {
protected:
    // The ints are never read. A timer is found by its key together with its target, so two
    // addresses are enough for two separate owners.
    int target1 = 0, target2 = 0;  // addresses used as targets
    std::vector<int> fired;
    // Logs the frame number and ignores the elapsed time. The callback holds this, so it must not
    // run after the fixture is gone.
    Scheduler::Callback record() {
        return [this](float) { fired.push_back(frameNo); };
    }
};

TEST_F(SchedulerTest, TimerFiringsMatchTheirComputedFrames) {
    struct Case {
        const char* name;
        float interval;
        // Counts the firings after the first, so 2 means three in all and 0 means once.
        unsigned repeat;
        // When set, it replaces the wait before the first firing and is not added to the interval:
        // 0.4 with interval 0.2 fires at 0.4, 0.6 and 0.8 s, frames 12, 18 and 24.
        float delay;
        int frames;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        // interval only: first at the interval
        {"interval 0.1 x3", 0.1f, 2, 0, 20, {3, 6, 9}},
        {"delay then interval", 0.2f, 2, 0.4f, 40, {12, 18, 24}},
        {"once after 0.33", 0, 0, 0.33f, 30, {10}},
        // a 0.25 s interval lands between frames: 7.5, 15, 22.5, 30
        {"interval off the frame grid", 0.25f, 3, 0, 40, {8, 15, 23, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fired.clear();
        // frameNo keeps counting across rows, so each row measures from its own start.
        int start = frameNo;
        sched->schedule([&, start](float) { fired.push_back(frameNo - start); }, &target1, c.interval, c.repeat,
                        c.delay, false, "t");
        frames(c.frames);
        EXPECT_EQ(fired, c.expected);
        // A timer with a finite count removes itself after its last firing. The next row relies on
        // this, as it uses the same key and target again.
        EXPECT_FALSE(sched->isScheduled("t", &target1));
    }
}

TEST_F(SchedulerTest, RepeatingTimerDoesNotDriftOverTenMinutes) {
    sched->schedule(record(), &target1, 0.1f, Scheduler::REPEAT_FOREVER, 0, false, "tick");
    sched->schedule(record(), &target2, 3.333333f, Scheduler::REPEAT_FOREVER, 0, false, "step");
    frames(30 * 600);
    // Every third frame, 6000 times; the 3.333333 s step every 100 frames.
    ASSERT_EQ(fired.size(), 6000u + 180u);
    // Frame 3k holds a second entry when it is also a multiple of 100, first at frame 300. With
    // the next loop and the total above, this leaves no room for a stray firing.
    for (int k = 1; k <= 6000; ++k) ASSERT_EQ(std::count(fired.begin(), fired.end(), 3 * k), 3 * k % 100 ? 1 : 2) << k;
    for (int k = 1; k <= 180; ++k) ASSERT_EQ(std::count(fired.begin(), fired.end(), 100 * k), k % 3 == 0 ? 2 : 1) << k;
}

TEST_F(SchedulerTest, OrderWithinAFrameIsUpdatesTimersThenActions) {
    Node* n = node();
    n->runAction(RepeatForever::create(Sequence::create(DelayTime::create(1.0 / 30), CallFunc::create([&] { log.push_back("action"); }), nullptr)));
    // Interval 0 fires every frame. The timer is registered before the updates and target2 before
    // target1, so the expected order shows that updates come before timers but keep their own
    // scheduling order.
    sched->schedule([&](float) { log.push_back("timer"); }, &target1, 0, Scheduler::REPEAT_FOREVER, 0, false, "t");
    sched->scheduleUpdate(&target2, [&](float) { log.push_back("update2"); }, false);
    sched->scheduleUpdate(&target1, [&](float) { log.push_back("update1"); }, false);
    frame();
    // Drops the first frame, so the check covers one where everything was already running.
    log.clear();
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"update2", "update1", "timer", "action"}));
}

TEST_F(SchedulerTest, UpdatesGetTheTimeSinceScheduled) {
    std::vector<float> dts;
    sched->scheduleUpdate(&target1, [&](float dt) { dts.push_back(dt); }, false);
    frames(2);
    // Scaled by 100 to tell the second update apart in the shared list. Scheduled during frame 3,
    // it gets 0 there and a full step from frame 4 on.
    frame([&] { sched->scheduleUpdate(&target2, [&](float dt) { dts.push_back(dt * 100); }, false); });
    frame();
    EXPECT_EQ(dts, (std::vector<float>{tt::test::kDt, tt::test::kDt, tt::test::kDt, 0.0f, tt::test::kDt,
                                       100 * tt::test::kDt}));
}

TEST_F(SchedulerTest, UnscheduleFromCallbacks) {
    int selfCalls = 0, otherCalls = 0, laterCalls = 0;
    sched->schedule(
        [&](float) {
            ++selfCalls;
            sched->unschedule("self", &target1);
            // Both timers are due in frame 3 and "self" was scheduled first, so "other" has to be
            // dropped before its turn in that same frame.
            sched->unschedule("other", &target1);
        },
        &target1, 0.1f, Scheduler::REPEAT_FOREVER, 0, false, "self");
    sched->schedule([&](float) { ++otherCalls; }, &target1, 0.1f, Scheduler::REPEAT_FOREVER, 0, false, "other");
    sched->schedule(
        [&](float) {
            ++laterCalls;
            sched->unscheduleAllForTarget(&target2);
            // Rescheduling from inside is taken from the next frame on.
            sched->schedule(record(), &target2, 0.1f, 0, 0, false, "again");
        },
        &target2, 0.1f, Scheduler::REPEAT_FOREVER, 0, false, "later");
    frames(30);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(otherCalls, 0);
    EXPECT_EQ(laterCalls, 1);
    // "again" is added in frame 3 and counts from frame 4, so its 0.1 s is up in frame 6.
    EXPECT_EQ(fired, (std::vector<int>{6}));
    EXPECT_FALSE(sched->isScheduled("again", &target2));
}

TEST_F(SchedulerTest, PausedTargetsHoldTheirTime) {
    sched->schedule(record(), &target1, 0.2f, Scheduler::REPEAT_FOREVER, 0, false, "t");
    frames(3);
    sched->pauseTarget(&target1);
    EXPECT_TRUE(sched->isTargetPaused(&target1));
    frames(30);
    EXPECT_TRUE(fired.empty());
    sched->resumeTarget(&target1);
    frames(9);
    // The interval is 6 frames. Three passed before the pause and the 30 paused ones do not count,
    // so the other three end at frame 36, and the next firing is at 42.
    EXPECT_EQ(fired, (std::vector<int>{36, 42}));
    // Scheduling for a target created paused keeps it paused.
    sched->schedule(record(), &target2, 0, Scheduler::REPEAT_FOREVER, 0, true, "p");
    frames(3);
    // Unpaused, the interval of 0 would have fired in each of these frames. The first timer is not
    // due before frame 48, so it adds nothing either.
    EXPECT_EQ(fired.size(), 2u);
}

// A node's clean-up ends its timers and its update; a new node at the same
// address starts unpaused and unscheduled.
TEST_F(SchedulerTest, NodeCleanupUnschedules) {
    struct Ticker : Node {
        int updates = 0;
        void update(float) override { ++updates; }
    };
    auto* t = createObject<Ticker>();
    root->addChild(t);
    t->scheduleUpdate();
    int timer = 0;
    t->schedule([&](float) { ++timer; }, 0.1f, "k");
    frames(6);
    EXPECT_EQ(t->updates, 6);
    EXPECT_EQ(timer, 2);
    // Holds a reference so that the counters can still be read after the node leaves its parent.
    // The release at the end gives it back.
    t->retain();
    t->removeFromParent();
    frames(6);
    EXPECT_EQ(t->updates, 6);
    EXPECT_EQ(timer, 2);
    EXPECT_FALSE(t->isScheduled("k"));
    EXPECT_FALSE(sched->isTargetPaused(t));
    t->release();
}

}  // namespace
