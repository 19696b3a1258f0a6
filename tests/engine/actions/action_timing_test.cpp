// Timing of chains on the fixed 1/30 s step: each call fires in the first
// frame whose time reaches it, and long and nested chains never drift.
#include "engine/actions/ActionInterval.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ActionTestUtil.h"

using namespace pb;
using tt::test::ActionsFixture;

namespace {

class ActionTiming : public ActionsFixture {};

std::vector<std::string> marks(std::initializer_list<std::pair<const char*, int>> l) {
    std::vector<std::string> v;
    for (auto& [n, f] : l) v.push_back(std::string(n) + "@" + std::to_string(f));
    return v;
}

// A chain of delays, each followed by a mark: every mark fires in the first
// frame whose time reaches the sum of the delays before it.
struct DelayRow {
    const char* name;
    std::vector<double> delays;
    std::vector<int> frames;  // of each mark
};

void PrintTo(const DelayRow& row, std::ostream* os) { *os << row.name; }

class DelayChain : public ActionsFixture, public ::testing::WithParamInterface<DelayRow> {};

TEST_P(DelayChain, MarksFireInTheFirstFrameThatReachesThem) {
    const DelayRow& row = GetParam();
    std::vector<FiniteTimeAction*> steps;
    std::vector<std::string> expected;
    for (size_t i = 0; i < row.delays.size(); ++i) {
        const std::string name(1, static_cast<char>('a' + i));
        steps.push_back(DelayTime::create(row.delays[i]));
        steps.push_back(mark(name));
        expected.push_back(name + "@" + std::to_string(row.frames[i]));
    }
    node()->runAction(Sequence::createWithVector(steps));
    frames(row.frames.back() + 30);
    EXPECT_EQ(log, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DelayChain,
    ::testing::Values(DelayRow{"NoDelay", {0}, {1}}, DelayRow{"OneFrame", {1.0 / 30}, {1}},
                      // 0.1 s is three frames: just under is still the third, just over the fourth
                      DelayRow{"JustUnderThreeFrames", {0.099}, {3}}, DelayRow{"JustOverThreeFrames", {0.101}, {4}},
                      DelayRow{"TwelveStepsReachPointFour", {0.4}, {12}},
                      // due at 0.33, 0.48 and 1.48 s
                      DelayRow{"ChainedDelaysKeepTheirRemainders", {0.33, 0.15, 1.0}, {10, 15, 45}}),
    [](const ::testing::TestParamInfo<DelayRow>& info) { return std::string(info.param.name); });

// A delay object listed twice still delays twice.
TEST_F(ActionTiming, ReusedDelayObjectInOneSequence) {
    auto* wait = DelayTime::create(0.2);
    node()->runAction(Sequence::create(wait, mark("a"), wait, mark("b"), nullptr));
    frames(20);
    EXPECT_EQ(log, marks({{"a", 6}, {"b", 12}}));
}

// Calls and zero-duration actions at the same time all run in that frame, in order.
TEST_F(ActionTiming, InstantsInARowRunTogether) {
    Node* n = node();
    n->runAction(Sequence::create(mark("a"), Place::create(Vec2(4, 4)), mark("b"), DelayTime::create(0.1),
                                  Hide::create(), mark("c"), nullptr));
    frame();
    EXPECT_EQ(log, marks({{"a", 1}, {"b", 1}}));
    EXPECT_EQ(n->getPosition(), Vec2(4, 4));
    EXPECT_TRUE(n->isVisible());
    frame();
    EXPECT_EQ(log.size(), 2u);
    EXPECT_TRUE(n->isVisible());
    frame();  // 0.1 s: added before frame 1, so frame 1 already counted 1/30 s
    EXPECT_FALSE(n->isVisible());
    EXPECT_EQ(log.back(), "c@3");
}

// The title sequence with its 10-second cycle of three 3.333333 s steps,
// started by a call inside the outer sequence; checked over two minutes.
TEST_F(ActionTiming, TitleCycleStaysOnItsFramesForMinutes) {
    Node* layer = node();
    auto girls = [this, layer] {
        layer->runAction(RepeatForever::create(Sequence::create(mark("s1"), DelayTime::create(3.333333), mark("s2"),
                                                                DelayTime::create(3.333333), mark("s3"),
                                                                DelayTime::create(3.333333), nullptr)));
    };
    layer->runAction(Sequence::create(DelayTime::create(1.0), mark("welcome"), DelayTime::create(0.5),
                                      CallFunc::create(girls), mark("play"), DelayTime::create(1.0), mark("ready"),
                                      nullptr));
    const int kFrames = 30 * 125;
    frames(kFrames);
    std::vector<std::string> expected = marks({{"welcome", 30}, {"s1", 45}, {"play", 45}, {"ready", 75}});
    for (int n = 0;; ++n) {
        bool any = false;
        for (auto [name, off] : {std::pair{"s1", 0}, {"s2", 100}, {"s3", 200}}) {
            int f = 45 + 300 * n + off;
            if (f > kFrames) continue;
            if (!(n == 0 && off == 0)) expected.push_back(std::string(name) + "@" + std::to_string(f));
            any = true;
        }
        if (!any) break;
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> got = log;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
}

// Sequences inside a repeat inside a repeat-forever inside a sequence, for ten
// minutes: every tick lands on its computed frame.
TEST_F(ActionTiming, NestedRepeatsDoNotDriftOverTenMinutes) {
    std::vector<int> ticks;
    auto startCycles = [&](Node* n) {
        // Cycle of 0.5 s: three ticks 0.1 s apart, then 0.2 s of rest.
        auto tick = CallFunc::create([&] { ticks.push_back(frameNo); });
        auto cycle = Sequence::create(Repeat::create(Sequence::create(DelayTime::create(0.1), tick, nullptr), 3),
                                      DelayTime::create(0.2), nullptr);
        n->runAction(RepeatForever::create(cycle));
    };
    node()->runAction(Sequence::create(DelayTime::create(0.5), Spawn::create(DelayTime::create(0.25), nullptr),
                                       CallFuncN::create(startCycles), nullptr));
    const int kFrames = 30 * 600;
    frames(kFrames);
    // The outer chain ends at 0.75 s, reached in frame 23; the repeat added
    // there starts counting in that frame: tick j of cycle k falls on frame
    // 23 + 15k + 3(j + 1).
    std::vector<int> expected;
    for (int k = 0; 23 + 15 * k + 3 <= kFrames; ++k)
        for (int j = 0; j < 3; ++j)
            if (int f = 23 + 15 * k + 3 * (j + 1); f <= kFrames) expected.push_back(f);
    ASSERT_EQ(ticks.size(), expected.size());
    EXPECT_EQ(ticks, expected);
}

// A chain that restarts itself from its last call (the sparkle helper):
// every 0.6 s, on the frame, for two minutes.
TEST_F(ActionTiming, SelfRestartingChainKeepsItsPeriod) {
    Node* sparkle = node();
    std::vector<int> starts;
    std::function<void()> twinkle = [&] {
        starts.push_back(frameNo);
        sparkle->runAction(Sequence::create(Spawn::create(ScaleTo::create(0.2, 1.1f, 1.1f), RotateBy::create(0.2, 180), nullptr),
                                            ScaleTo::create(0.2, 0), DelayTime::create(0.2),
                                            CallFunc::create([&] { twinkle(); }), nullptr));
    };
    frame([&] { twinkle(); });
    frames(30 * 120 - 1);
    ASSERT_EQ(starts.size(), 200u);
    for (size_t k = 0; k < starts.size(); ++k) ASSERT_EQ(starts[k], 1 + 18 * static_cast<int>(k)) << k;
    EXPECT_EQ(sparkle->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTiming, RepeatForeverCyclesAndCarriesOvershoot) {
    Node* n = node();
    n->setPosition(0, 0);
    // 0.25 s is 7.5 frames: the phase alternates and must not slip.
    auto* rf = RepeatForever::create(Sequence::create(MoveBy::create(0.125, Vec2(10, 0)), MoveBy::create(0.125, Vec2(-10, 0)), nullptr));
    n->runAction(rf);
    for (int f = 1; f <= 30 * 300; ++f) {
        frame();
        double phase = std::fmod(f / 30.0, 0.25);
        double expect = phase < 0.125 ? 80 * phase : 10 - 80 * (phase - 0.125);
        ASSERT_NEAR(n->getPositionX(), expect, 5e-3) << "frame " << f;
    }
    EXPECT_EQ(rf->getCycles(), 1200u);  // 300 s of 0.25 s cycles
}

// When a frame is long, a repeat-forever runs every whole cycle it passed.
TEST_F(ActionTiming, LongFrameRunsEveryPassedCycle) {
    int calls = 0;
    node()->runAction(RepeatForever::create(Sequence::create(DelayTime::create(0.1), CallFunc::create([&] { ++calls; }), nullptr)));
    am->beginFrame();
    am->update(0.55f);  // 5.5 cycles
    EXPECT_EQ(calls, 5);
    am->beginFrame();
    am->update(0.05f);
    EXPECT_EQ(calls, 6);
}

}  // namespace
