// Property actions and easing: values at chosen frames on the 1/30 s step,
// end frames, composites' end times, reversal.
#include "engine/actions/ActionInterval.h"

#include <cmath>
#include <functional>

#include "ActionTestUtil.h"

using namespace pb;
using tt::test::ActionsFixture;

namespace {

// What a case reads off the node.
enum class Prop { X, Y, ScaleX, ScaleY, Rotation, Opacity, R, G, B };

// Widens each property to float so that one probe table can mix positions, scales, angles and
// colour channels. A new Prop needs its own case here, or its probes would all read 0.
float read(Node* n, Prop p) {
    switch (p) {
        case Prop::X: return n->getPositionX();
        case Prop::Y: return n->getPositionY();
        case Prop::ScaleX: return n->getScaleX();
        case Prop::ScaleY: return n->getScaleY();
        case Prop::Rotation: return n->getRotation();
        case Prop::Opacity: return n->getOpacity();
        case Prop::R: return n->getColor().r;
        case Prop::G: return n->getColor().g;
        case Prop::B: return n->getColor().b;
    }
    // Reached only for a value outside the listed enumerators. Each case returns by itself.
    return 0;
}

// One expected reading. Frames count from 1, the first frame() after runAction, so a probe for
// frame 0 would never be compared and would pass unnoticed.
struct Probe {
    int frame;
    Prop prop;
    float value;
};

// One row of the table. setup runs before make, and the action is then run on that same node, so
// relative actions such as MoveBy start from the values that setup left.
struct ValueCase {
    const char* name;
    std::function<void(Node*)> setup;
    std::function<Action*()> make;
    std::vector<Probe> probes;
    int doneFrame;  // first frame after which the action is gone
};

class ActionValues : public ActionsFixture {};

TEST_F(ActionValues, PropertyActionsAtChosenFrames) {
    // Expected values are linear in frame / 30 s. FadeOut over 0.5 s at frame 5 is a third done:
    // 255 * 2/3 = 170. TintTo green at frame 10 is 255 - 155/3 = 203.33, read back as 203.
    // RotateTo from 350 to 90 goes 100 degrees forward and ends at 450, since the angle is not
    // wrapped.
    const std::vector<ValueCase> cases = {
        {"MoveTo", [](Node* n) { n->setPosition(0, 0); }, [] { return MoveTo::create(1.0, Vec2(30, 60)); },
         {{15, Prop::X, 15}, {15, Prop::Y, 30}, {30, Prop::X, 30}, {30, Prop::Y, 60}}, 30},
        {"MoveBy", [](Node* n) { n->setPosition(5, 5); }, [] { return MoveBy::create(0.5, Vec2(10, -20)); },
         {{6, Prop::X, 9}, {6, Prop::Y, -3}, {15, Prop::X, 15}, {15, Prop::Y, -15}}, 15},
        // 0.4 s ends on the twelfth tick, not the thirteenth.
        {"ScaleTo uniform", [](Node* n) { n->setScale(1); }, [] { return ScaleTo::create(0.4, 2.0f); },
         {{6, Prop::ScaleX, 1.5f}, {6, Prop::ScaleY, 1.5f}, {12, Prop::ScaleX, 2}}, 12},
        {"ScaleTo x/y", [](Node* n) { n->setScale(1); }, [] { return ScaleTo::create(0.3, 2.0f, 0.0f); },
         {{3, Prop::ScaleX, 4.0f / 3}, {3, Prop::ScaleY, 2.0f / 3}, {9, Prop::ScaleX, 2}, {9, Prop::ScaleY, 0}}, 9},
        {"ScaleBy", [](Node* n) { n->setScale(1.5f); }, [] { return ScaleBy::create(1.0, 2.0f); },
         {{15, Prop::ScaleX, 2.25f}, {30, Prop::ScaleX, 3}, {30, Prop::ScaleY, 3}}, 30},
        {"RotateBy clockwise", [](Node* n) { n->setRotation(10); }, [] { return RotateBy::create(0.2, 180); },
         {{3, Prop::Rotation, 100}, {6, Prop::Rotation, 190}}, 6},
        // The shorter way round: 0 -> 270 turns -90.
        {"RotateTo shortest", [](Node* n) { n->setRotation(0); }, [] { return RotateTo::create(1.0, 270); },
         {{15, Prop::Rotation, -45}, {30, Prop::Rotation, -90}}, 30},
        {"RotateTo across 360", [](Node* n) { n->setRotation(350); }, [] { return RotateTo::create(1.0, 90); },
         {{15, Prop::Rotation, 400}, {30, Prop::Rotation, 450}}, 30},
        {"FadeOut", [](Node* n) { n->setOpacity(255); }, [] { return FadeOut::create(0.5); },
         {{5, Prop::Opacity, 170}, {15, Prop::Opacity, 0}}, 15},
        {"FadeIn from current", [](Node* n) { n->setOpacity(0); }, [] { return FadeIn::create(1.0); },
         {{10, Prop::Opacity, 85}, {30, Prop::Opacity, 255}}, 30},
        {"FadeTo", [](Node* n) { n->setOpacity(200); }, [] { return FadeTo::create(0.5, 100); },
         {{6, Prop::Opacity, 160}, {15, Prop::Opacity, 100}}, 15},
        {"TintTo", [](Node* n) { n->setColor(Color3B::WHITE); }, [] { return TintTo::create(1.0, 0, 100, 255); },
         {{10, Prop::R, 170}, {10, Prop::G, 203}, {10, Prop::B, 255}, {30, Prop::R, 0}, {30, Prop::G, 100}}, 30},
        {"TintTo zero duration", [](Node* n) { n->setColor(Color3B(10, 20, 30)); },
         [] { return TintTo::create(0, 255, 255, 255); },
         {{1, Prop::R, 255}, {1, Prop::G, 255}, {1, Prop::B, 255}}, 1},
        {"Place", [](Node* n) { n->setPosition(1, 1); }, [] { return Place::create(Vec2(-1000, 960)); },
         {{1, Prop::X, -1000}, {1, Prop::Y, 960}}, 1},
        // Overshoot of the first move is carried into the second: at 8/30 s
        // the node is 1/60 s into the way back.
        {"Sequence carries overshoot", [](Node* n) { n->setPosition(0, 0); },
         [] { return Sequence::create(MoveBy::create(0.25, Vec2(0, 7)), MoveBy::create(0.25, Vec2(0, -7)), nullptr); },
         {{7, Prop::Y, 7 * (7.0f / 30) / 0.25f}, {8, Prop::Y, 7 - 7 * (1.0f / 60) / 0.25f}, {15, Prop::Y, 0}}, 15},
        {"Spawn lasts as long as the longest", [](Node* n) { n->setPosition(0, 0); n->setOpacity(255); },
         [] { return Spawn::create(MoveBy::create(0.5, Vec2(30, 0)), FadeOut::create(1.0), nullptr); },
         {{10, Prop::X, 20}, {10, Prop::Opacity, 170}, {15, Prop::X, 30}, {24, Prop::X, 30}, {30, Prop::Opacity, 0}}, 30},
        {"Repeat", [](Node* n) { n->setPosition(0, 0); }, [] { return Repeat::create(MoveBy::create(0.2, Vec2(6, 0)), 3); },
         {{3, Prop::X, 3}, {6, Prop::X, 6}, {9, Prop::X, 9}, {18, Prop::X, 18}}, 18},
        {"Speed doubles the pace", [](Node* n) { n->setPosition(0, 0); },
         [] { return Speed::create(MoveBy::create(1.0, Vec2(30, 0)), 2.0f); },
         {{6, Prop::X, 12}, {15, Prop::X, 30}}, 15},
        {"DelayTime then move", [](Node* n) { n->setPosition(0, 0); },
         [] { return Sequence::create(DelayTime::create(0.5), MoveBy::create(0.5, Vec2(10, 0)), nullptr); },
         {{15, Prop::X, 0}, {18, Prop::X, 2}, {30, Prop::X, 10}}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = node();
        c.setup(n);
        n->runAction(c.make());
        int last = c.doneFrame;
        // Runs on to the latest probe even if it lies after doneFrame, so a row can also check
        // that a value holds once its action is gone.
        for (const auto& p : c.probes) last = std::max(last, p.frame);
        for (int f = 1; f <= last; ++f) {
            frame();
            for (const auto& p : c.probes)
                if (p.frame == f) {
                    // The tolerance is for float rounding only. A step of one frame too many or
                    // too few is far larger in these rows: 1 unit for the x of MoveTo.
                    EXPECT_NEAR(read(n, p.prop), p.value, 1e-3) << "frame " << f;
                }
            // Checked on every frame, so an action that ends early fails as surely as one that
            // ends late. A composite counts as one running action whatever it holds, which is why
            // the Spawn and Sequence rows also expect 1.
            EXPECT_EQ(n->getNumberOfRunningActions(), f < c.doneFrame ? 1u : 0u) << "frame " << f;
        }
        // Takes the finished node out of the tree before the next row adds its own, so rows do not
        // pile up nodes.
        n->removeFromParent();
    }
}

// Calls the curve functions directly, with no node or action. The values follow from the formulas:
// cubicInOut at 0.25 is 4 * 0.25^3 = 0.0625, and bounceInOut at 0.25 is half of 1 -
// bounceOut(0.5), so 0.234375 / 2 = 0.1171875.
TEST_F(ActionValues, EaseCurvesAtChosenTimes) {
    struct C {
        const char* name;
        // Fits only curves of one argument. in and out also take a rate, so they are checked apart
        // from the table.
        float (*fn)(float);
        float t, expect;
    };
    const C cases[] = {
        {"cubicIn", ease::cubicIn, 0.5f, 0.125f},
        {"cubicOut", ease::cubicOut, 0.5f, 0.875f},
        {"cubicInOut", ease::cubicInOut, 0.25f, 0.0625f},
        {"cubicInOut", ease::cubicInOut, 0.75f, 0.9375f},
        {"backIn", ease::backIn, 0.5f, -0.0876975f},
        {"backOut", ease::backOut, 0.5f, 1.0876975f},
        {"backInOut", ease::backInOut, 0.25f, -0.0996818f},
        {"backInOut", ease::backInOut, 0.75f, 1.0996818f},
        {"exponentialInOut", ease::exponentialInOut, 0.25f, 0.015625f},
        {"exponentialInOut", ease::exponentialInOut, 0.75f, 0.984375f},
        {"bounceOut", ease::bounceOut, 0.2f, 0.3025f},
        {"bounceOut", ease::bounceOut, 0.5f, 0.765625f},
        {"bounceInOut", ease::bounceInOut, 0.25f, 0.1171875f},
        {"bounceInOut", ease::bounceInOut, 0.75f, 0.8828125f},
        {"sineInOut", ease::sineInOut, 0.5f, 0.5f},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.fn(c.t), c.expect, 1e-5) << c.name << " at " << c.t;
    // The rate is an exponent for in and its reciprocal for out: 0.5^2 = 0.25, and 0.25^(1/2) =
    // 0.5.
    EXPECT_NEAR(ease::in(0.5f, 2), 0.25f, 1e-6);
    EXPECT_NEAR(ease::out(0.25f, 2), 0.5f, 1e-6);
    // Whatever a curve does in between, it has to start at 0 and end at 1, or an eased action
    // would jump at its ends. The 1e-3 leaves room for the plain exponential formula, which gives
    // 2^-10, about 0.00098, at 0.
    for (auto fn : {ease::cubicIn, ease::cubicOut, ease::cubicInOut, ease::backIn, ease::backOut, ease::backInOut,
                    ease::exponentialIn, ease::exponentialOut, ease::exponentialInOut, ease::bounceIn,
                    ease::bounceOut, ease::bounceInOut, ease::sineIn, ease::sineOut, ease::sineInOut}) {
        EXPECT_NEAR(fn(0), 0, 1e-3);
        EXPECT_NEAR(fn(1), 1, 1e-3);
    }
}

// Each wrapper applies its own curve to the wrapped action and ends exactly.
// Expected values at t = 0.2, 0.5 and 0.8 worked out by hand from the curves'
// definitions (back: s = 1.70158, in-out s x 1.525; bounce: the 2.75 pieces).
TEST_F(ActionValues, EaseWrappersDriveTheirCurve) {
    struct C {
        const char* name;
        // Takes the inner action and returns the wrapper, so the same one-second move can be put
        // under each curve in turn.
        std::function<ActionInterval*(ActionInterval*)> wrap;
        float at[3];  // eased fraction at frames 6, 15 and 24 of 30
    };
    const std::vector<C> cases = {
        {"EaseIn", [](ActionInterval* a) { return EaseIn::create(a, 3); }, {0.008f, 0.125f, 0.512f}},
        {"EaseOut", [](ActionInterval* a) { return EaseOut::create(a, 3); }, {0.584804f, 0.793701f, 0.928318f}},
        {"EaseCubicActionIn", [](ActionInterval* a) { return EaseCubicActionIn::create(a); }, {0.008f, 0.125f, 0.512f}},
        {"EaseCubicActionOut", [](ActionInterval* a) { return EaseCubicActionOut::create(a); }, {0.488f, 0.875f, 0.992f}},
        {"EaseCubicActionInOut", [](ActionInterval* a) { return EaseCubicActionInOut::create(a); },
         {0.032f, 0.5f, 0.968f}},
        {"EaseBackIn", [](ActionInterval* a) { return EaseBackIn::create(a); }, {-0.0464506f, -0.0876975f, 0.2941978f}},
        {"EaseBackOut", [](ActionInterval* a) { return EaseBackOut::create(a); }, {0.7058022f, 1.0876975f, 1.0464506f}},
        {"EaseBackInOut", [](ActionInterval* a) { return EaseBackInOut::create(a); },
         {-0.0925557f, 0.5f, 1.0925557f}},
        {"EaseExponentialInOut", [](ActionInterval* a) { return EaseExponentialInOut::create(a); },
         {0.0078125f, 0.5f, 0.9921875f}},
        {"EaseBounceIn", [](ActionInterval* a) { return EaseBounceIn::create(a); }, {0.06f, 0.234375f, 0.6975f}},
        {"EaseBounceOut", [](ActionInterval* a) { return EaseBounceOut::create(a); }, {0.3025f, 0.765625f, 0.94f}},
        {"EaseBounceInOut", [](ActionInterval* a) { return EaseBounceInOut::create(a); }, {0.11375f, 0.5f, 0.88625f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = node();
        // A move of 100 units over 30 frames makes x the eased fraction times 100, provided the
        // new node starts at x = 0. Back curves leave the range on purpose: EaseBackIn is at about
        // -4.65 on frame 6.
        n->runAction(c.wrap(MoveTo::create(1.0, Vec2(100, 0))));
        for (int f = 1; f <= 30; ++f) {
            frame();
            // Frames 6, 15 and 24 are t = 0.2, 0.5 and 0.8, stored at indexes 0, 1 and 2. Other
            // frames give -1 and are not compared.
            const int at = f == 6 ? 0 : f == 15 ? 1 : f == 24 ? 2 : -1;
            if (at >= 0) {
                EXPECT_NEAR(n->getPositionX(), 100 * c.at[at], 1e-2) << f;
            }
        }
        // Much tighter than the 1e-2 used on the way: the last frame has to land on the target
        // itself, not merely close to it.
        EXPECT_FLOAT_EQ(n->getPositionX(), 100);
        EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
        n->removeFromParent();
    }
}

// An ease over a sequence swings its time back and forth (bounce); the
// sequence must follow both ways and end on the last child's value.
TEST_F(ActionValues, EasedSequenceFollowsTimeBackwards) {
    Node* n = node();
    // Equals the last ScaleTo target, so the first cycle starts from the same scale as the later
    // ones and expectedAt holds for all of them.
    n->setScale(1.0f);
    // scaleUpDown(node, 0.3, 1.1, 1.0): one cycle is 1.2 s.
    auto cycle = Sequence::create(DelayTime::create(0.3), ScaleTo::create(0.3, 1.1f), DelayTime::create(0.3),
                                  ScaleTo::create(0.3, 1.0f), nullptr);
    ASSERT_NEAR(cycle->getDuration(), 1.2, 1e-9);
    // The ease sits inside the repeat, so the curve starts afresh with each 1.2 s cycle instead of
    // being stretched over the whole run.
    n->runAction(RepeatForever::create(EaseBounceInOut::create(cycle)));
    // An independent model of the cycle: hold at 1.0, grow to 1.1, hold, shrink back, 0.3 s each.
    // It depends on local time alone, so it gives the right scale even when eased time runs
    // backwards.
    auto expectedAt = [](double local) {
        // Scale of the cycle at its own (uneased) local time.
        if (local < 0.3) return 1.0;
        if (local < 0.6) return 1.0 + 0.1 * (local - 0.3) / 0.3;
        if (local < 0.9) return 1.1;
        return 1.1 - 0.1 * (local - 0.9) / 0.3;
    };
    for (int f = 1; f <= 36 * 3; ++f) {
        frame();
        double inCycle = std::fmod(f / 30.0, 1.2) / 1.2;
        // At a whole cycle fmod can give about 0 or just under 1.2, depending on rounding. Frames
        // 36, 72 and 108 are taken as the end of their cycle, not the start of the next.
        if (f % 36 == 0) inCycle = 1.0;
        double eased = ease::bounceInOut(static_cast<float>(inCycle));
        // Example for frame 27: 0.75 of the cycle eases to 0.8828125, which is local time 1.059 s,
        // in the last shrink, so the scale is 1.1 - 0.1 * 0.159 / 0.3 = 1.047. The clamp keeps
        // rounding from pushing local time outside 0 to 1.2.
        EXPECT_NEAR(n->getScaleX(), expectedAt(std::clamp(eased, 0.0, 1.0) * 1.2), 2e-3) << "frame " << f;
    }
    EXPECT_NEAR(n->getScaleX(), 1.0f, 1e-6);

    // Bounce-out swings back across a child boundary (1.0 -> 0.75 -> 1.0 ...):
    // the first move must be driven again, the second undone.
    Node* m = node();
    m->setPosition(0, 0);
    // The children meet at 0.8 of the duration. Eased time first reaches 1 at 1/2.75 s, falls to
    // 0.75 and rises again, so it crosses that boundary both ways. The later dips, to 0.9375 and
    // about 0.984, stay within the second move.
    m->runAction(EaseBounceOut::create(Sequence::create(MoveBy::create(0.8, Vec2(80, 0)), MoveBy::create(0.2, Vec2(0, 20)), nullptr)));
    for (int f = 1; f <= 30; ++f) {
        frame();
        double e = ease::bounceOut(f / 30.0f);
        if (f == 30) e = 1;
        // Splits the eased fraction at 0.8: x fills up first and y gets only what lies beyond. At
        // frame 16, e is about 0.751, so x is back near 75 and y must be 0 again, although y had
        // already come close to 20.
        EXPECT_NEAR(m->getPositionX(), 80 * std::min(e / 0.8, 1.0), 0.05) << "frame " << f;
        EXPECT_NEAR(m->getPositionY(), 20 * std::max((e - 0.8) / 0.2, 0.0), 0.05) << "frame " << f;
    }
}

TEST_F(ActionValues, ReversedActionsUndoTheOriginal) {
    Node* n = node();
    n->setPosition(10, 10);
    n->setScale(1);
    n->setRotation(0);
    // The branches last 0.4, 0.4 and 0.3 s, so the spawn lasts 0.4 s, or 12 frames. The shorter
    // rotation is there to test how reversal places a branch that ends early.
    auto* fwd = Spawn::create(Sequence::create(MoveBy::create(0.2, Vec2(30, 0)), MoveBy::create(0.2, Vec2(0, 15)), nullptr),
                              ScaleBy::create(0.4, 2.0f), RotateBy::create(0.3, 90), nullptr);
    auto* back = fwd->reverse();
    ASSERT_NE(back, nullptr);
    EXPECT_NEAR(back->getDuration(), 0.4, 1e-9);
    // Reversed actions are relative, so back only restores the start if it runs right after fwd,
    // from where fwd ended.
    n->runAction(Sequence::create(fwd, back, nullptr));
    frames(12);
    EXPECT_NEAR(n->getPositionX(), 40, 1e-3);
    EXPECT_NEAR(n->getPositionY(), 25, 1e-3);
    EXPECT_NEAR(n->getScaleX(), 2, 1e-5);
    EXPECT_NEAR(n->getRotation(), 90, 1e-3);
    // The rotation of the reverse waits 0.1 s so it ends with the spawn.
    frames(3);
    EXPECT_NEAR(n->getRotation(), 90, 1e-3);
    // Up to frame 24, 0.8 s after the start. Both moves, the scale and the rotation have to arrive
    // back at their starting values together.
    frames(9);
    EXPECT_NEAR(n->getPositionX(), 10, 1e-3);
    EXPECT_NEAR(n->getPositionY(), 10, 1e-3);
    EXPECT_NEAR(n->getScaleX(), 1, 1e-5);
    EXPECT_NEAR(n->getRotation(), 0, 1e-3);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    // Absolute targets cannot be reversed.
    EXPECT_EQ(MoveTo::create(1, Vec2(1, 1))->reverse(), nullptr);
    // One child that cannot be reversed makes the whole sequence give null, rather than a chain
    // that undoes only part of the motion.
    EXPECT_EQ(Sequence::create(DelayTime::create(1), MoveTo::create(1, Vec2(1, 1)), nullptr)->reverse(), nullptr);
}

// Two shakes on one node add up (moves stack); the shake returns home each cycle.
TEST_F(ActionValues, ConcurrentMovesAddUp) {
    Node* one = node();
    Node* two = node();
    // Builds a new action on each call, so the three runs share no progress or start position.
    auto shake = [] {
        return RepeatForever::create(Sequence::create(MoveBy::create(0.25, Vec2(0, 7)), MoveBy::create(0.25, Vec2(0, -7)), nullptr));
    };
    one->runAction(shake());
    two->runAction(shake());
    two->runAction(shake());
    for (int f = 1; f <= 30 * 60; ++f) {
        frame();
        // The second shake has to add to the first. If each move wrote an absolute position from
        // its own start, two would move only as far as one.
        ASSERT_NEAR(two->getPositionY(), 2 * one->getPositionY(), 1e-3) << f;
        // One cycle is 0.5 s, or 15 frames. Checking home at each of them for a minute shows that
        // rounding does not build up into a lasting offset.
        if (f % 15 == 0) {
            ASSERT_NEAR(one->getPositionY(), 0, 1e-3) << f;
        }
    }
    EXPECT_NEAR(one->getPositionY(), 0, 1e-3);
}

TEST_F(ActionValues, CreationFailsOnNullChildren) {
    // A typed null child, distinct from the closing nullptr. It has to make creation fail; taken
    // as the end of the list, it would leave a valid sequence of one delay.
    FiniteTimeAction* missing = nullptr;
    EXPECT_EQ(Sequence::create(DelayTime::create(1), missing, nullptr), nullptr);
    EXPECT_EQ(Spawn::create({DelayTime::create(1), missing}), nullptr);
    EXPECT_EQ(Sequence::createWithTwoActions(missing, DelayTime::create(1)), nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(EaseBackOut::create(nullptr), nullptr);
    EXPECT_EQ(CallFuncND::create(nullptr, nullptr, nullptr), nullptr);
    // The braced form needs no closing nullptr. Its duration is the sum, 0.25 + 0.5, and the
    // Repeat below multiplies that by 4 to get 3.0.
    auto* seq = Sequence::create({DelayTime::create(0.25), DelayTime::create(0.5)});
    ASSERT_NE(seq, nullptr);
    EXPECT_NEAR(seq->getDuration(), 0.75, 1e-12);
    EXPECT_NEAR(Repeat::create(seq, 4)->getDuration(), 3.0, 1e-12);
}

}  // namespace
