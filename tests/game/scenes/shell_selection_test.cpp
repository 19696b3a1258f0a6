// The activity map: hand spots, buttons, home, placeholder activities.
#include "game/scenes/GamePlaySceneSelection.h"

#include "game/ShellFixture.h"

#include <cmath>
#include <ostream>
#include <string>

#include "engine/scene/Sprite.h"
#include "game/scenes/ComingSoon.h"
#include "game/scenes/MainMenu.h"

using namespace tt::test;

class SelectionTest : public ShellTest {
protected:
    GamePlaySceneSelection* open(int stored) {
        StoredSettings::writePolicyStartValues();
        store()->setIntegerForKey(key::HandPointerPosition, stored);
        director()->runWithScene(GamePlaySceneSelection::createScene());
        frame();
        auto* s = running<GamePlaySceneSelection>();
        if (!s) ADD_FAILURE() << "no selection layer";
        return s;
    }
    // Point in the layer's space of button k's centre.
    static pb::Vec2 centre(GamePlaySceneSelection* s, int k) {
        pb::Node* b = s->getActivityButton(k);
        pb::Rect box = b->getBoundingBox();
        return s->convertToNodeSpace(s->getButtonsNode()->convertToWorldSpace(
            pb::Vec2(box.getMidX(), box.getMidY())));
    }
};

// Where the hand and the indicator stand for a stored "HandPointerPosition".
struct SpotRow {
    const char* name;
    int stored;
    pb::Vec2 hand, indicator;
    int nextButton;
};

void PrintTo(const SpotRow& row, std::ostream* os) { *os << row.name; }

class SelectionSpots : public SelectionTest, public ::testing::WithParamInterface<SpotRow> {};

TEST_P(SelectionSpots, HandAndIndicatorFollowTheStoredValue) {
    const SpotRow& c = GetParam();
    auto* s = open(c.stored);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->getHandPointer(), nullptr);
    ASSERT_NE(s->getIndicator(), nullptr);
    // The bounce moves only down from the spot, never sideways more than a point.
    pb::Vec2 h = s->getHandPointer()->getPosition();
    EXPECT_NEAR(h.x, c.hand.x, 1.01f);
    EXPECT_LE(h.y, c.hand.y + 0.01f);
    EXPECT_GE(h.y, c.hand.y - 10.01f);
    EXPECT_EQ(s->getIndicator()->getPosition(), c.indicator);
    // The button the hand marks is right there.
    EXPECT_LT(centre(s, c.nextButton).distance(c.indicator), 30.0f);
    EXPECT_LT(centre(s, c.nextButton).distance(c.hand), 120.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SelectionSpots,
    ::testing::Values(SpotRow{"FromTheMainMenu", 0, {916, 194}, {892, 99}, 1},
                      SpotRow{"LeftActivity3ByItsHomeButton", 3, {85, 243}, {60, 148}, 4},
                      // the last value of the table
                      SpotRow{"LeftActivity9ByItsHomeButton", 9, {900, 369}, {887, 276}, 10},
                      // home from the popup after the last activity: a new round
                      SpotRow{"AfterTheLastActivity", 10, {916, 194}, {892, 99}, 1},
                      // a damaged value never indexes outside the table
                      SpotRow{"DamagedValue", -4, {916, 194}, {892, 99}, 1},
                      SpotRow{"ValuePastTheTable", 11, {916, 194}, {892, 99}, 1}),
    [](const ::testing::TestParamInfo<SpotRow>& info) { return std::string(info.param.name); });

// The indicator spots of the map, as the design gives them.
const pb::Vec2 kSpots[10] = {{892, 99},  {523, 67},  {366, 176}, {60, 148},  {50, 365},
                             {302, 476}, {557, 507}, {563, 398}, {859, 452}, {887, 276}};

TEST_F(SelectionTest, EverySpotMarksTheButtonAfterIt) {
    auto* s = open(0);
    ASSERT_NE(s, nullptr);
    for (int v = 0; v < 10; ++v) {
        SCOPED_TRACE(v);
        pb::Vec2 c = centre(s, v + 1);
        EXPECT_EQ(GamePlaySceneSelection::indicatorSpot(v), kSpots[v]);
        EXPECT_LT(c.distance(kSpots[v]), 30.0f);
        // With the hand at spot v its fingertip is nearer this button than any other.
        pb::Node* hand = s->getHandPointer();
        hand->stopAllActions();
        hand->setPosition(GamePlaySceneSelection::pointerSpot(v));
        pb::Node* art = hand->getChildByName("hand");
        ASSERT_NE(art, nullptr);
        pb::Vec2 tip = s->convertToNodeSpace(art->convertToWorldSpace(pb::Vec2(art->getContentSize().width / 2, 0)));
        for (int k = 1; k <= 10; ++k) {
            if (k == v + 1) continue;
            EXPECT_LT(c.distance(tip), centre(s, k).distance(tip)) << "button " << k;
        }
        EXPECT_LT(c.distance(tip), 75.0f);
        // Big enough for a small finger.
        pb::Rect box = s->getActivityButton(v + 1)->getBoundingBox();
        EXPECT_GE(box.size.width, 70.0f);
        EXPECT_GE(box.size.height, 70.0f);
    }
}

TEST_F(SelectionTest, HomeOverANumberedButtonGoesHomeOnly) {
    auto* s = open(0);
    ASSERT_NE(s, nullptr);
    until(1.0);
    store()->setBoolForKey(key::touchState, true);  // the exit panel's start-up block
    // Move button 2 under the home button.
    pb::Node* b2 = s->getActivityButton(2);
    b2->setPosition(s->getButtonsNode()->convertToNodeSpace(s->convertToWorldSpace(pb::Vec2(245, 45))));
    tap(245, 45);
    tap(245, 45);
    until(now() + 1.0);
    EXPECT_EQ(enteredCount("MainMenu"), 1);
    EXPECT_EQ(enteredCount("ComingSoon"), 0);
    EXPECT_EQ(count("sound", "sounds/selection.mp3"), 1) << "the second tap finds no listener";
}

class NumberedButton : public SelectionTest, public ::testing::WithParamInterface<int> {};

TEST_P(NumberedButton, StartsItsActivityOrThePlaceholder) {
    const int k = GetParam();
    int made = 0;
    // Each number's own factory (a placeholder here, whether or not its class exists).
    activity::registerActivity(k, [&made, k] {
        ++made;
        return ComingSoon::createScene(k);
    });
    auto* s = open(0);
    ASSERT_NE(s, nullptr);
    until(3.2);
    // Music off: the click still plays.
    pb::Vec2 c = centre(s, k);
    tap(c.x, c.y);
    tap(c.x, c.y);
    until(now() + 1.0);
    EXPECT_EQ(count("sound", "sounds/selection.mp3"), 1);
    auto* cs = running<ComingSoon>();
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->getActivityNumber(), k);
    EXPECT_EQ(made, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, NumberedButton, ::testing::Values(1, 3, 10),
                         [](const ::testing::TestParamInfo<int>& info) { return "Button" + std::to_string(info.param); });

TEST_F(SelectionTest, PlaceholderHomeReturnsToTheMapWithTheHandMovedOn) {
    StoredSettings::writePolicyStartValues();
    // The placeholder for 7, whether or not its class exists.
    activity::registerActivity(7, [] { return ComingSoon::createScene(7); });
    director()->runWithScene(activity::createActivityScene(7));
    frame();
    auto* cs = running<ComingSoon>();
    ASSERT_NE(cs, nullptr);
    ASSERT_NE(cs->getPicture(), nullptr);
    EXPECT_EQ(cs->getPicture()->getContentSize(), pb::Size(960, 640));
    pb::Vec2 h = cs->getHomeButton()->getPosition();
    tap(h.x, h.y);
    until(now() + 1.0);
    EXPECT_EQ(enteredCount("GamePlaySceneSelection"), 1);
    EXPECT_EQ(store()->getIntegerForKey(key::HandPointerPosition, -1), 7);
    auto* s = running<GamePlaySceneSelection>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getIndicator()->getPosition(), kSpots[7]);
}

TEST_F(SelectionTest, EveryNumberMakesAScene) {
    for (int n = -1; n <= 12; ++n) {
        pb::Scene* s = activity::createActivityScene(n);
        EXPECT_EQ(s != nullptr, n >= 1 && n <= 10) << n;
    }
}

TEST_F(SelectionTest, TheNextStopGlowsOnceTheMapIsShown) {
    auto* s = open(4);
    ASSERT_NE(s, nullptr);
    pb::Node* glow = s->getIndicator()->getChildByName("glow");
    ASSERT_NE(glow, nullptr);
    // The halo breathes: size and brightness change within one loop and come back.
    until(1.0);
    float s0 = glow->getScaleX();
    int o0 = glow->getOpacity();
    until(now() + 0.6);
    EXPECT_GT(std::abs(glow->getScaleX() - s0), 0.04f);
    EXPECT_GT(std::abs(glow->getOpacity() - o0), 40);
    until(now() + 0.6);
    EXPECT_NEAR(glow->getScaleX(), s0, 0.02f);
    EXPECT_EQ(s->getIndicator()->getPosition(), kSpots[4]);
}
