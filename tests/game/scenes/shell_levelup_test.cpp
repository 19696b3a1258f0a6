// Reward popup: the wait before its buttons answer, the buttons, the music
// rules after the last activity, and the activity sequence.
#include "game/scenes/LevelUp.h"

#include "game/ShellFixture.h"

#include <set>

#include "engine/renderer/TextureCache.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "game/scenes/ComingSoon.h"
#include "game/scenes/GamePlaySceneSelection.h"

using namespace tt::test;

// Drives the reward popup with taps at set times and reads the outcome from the recorded sounds,
// music, entered scenes and the store. open() writes the start settings, runs a bare scene, builds
// the popup on its layer and notes in shownAt when showLevel() was called; the tests wait from
// that moment, because the buttons answer nothing until the popup is ready. at() turns a popup
// node into the point to tap. After a tap that changes scene, the tests let 0.6 s pass before
// reading which scene runs.
class LevelUpTest : public ShellTest {
protected:
    // A plain activity-like scene with the popup for activity n on it.
    LevelUp* open(int n, bool last = false) {
        StoredSettings::writePolicyStartValues();
        auto* scene = pb::Scene::create();
        host = pb::Layer::create();
        scene->addChild(host);
        director()->runWithScene(scene);
        frame();
        popup = LevelUp::createLevelUp(nullptr, host, n);
        if (!popup) return nullptr;
        // Switches the popup to its form for the last activity, with the capture button in place
        // of next. This comes before the popup joins the scene and before showLevel(), so it is
        // shown in that form from the start.
        if (last) popup->returncapture();
        host->addChild(popup, 20);
        popup->showLevel();
        shownAt = now();
        return popup;
    }
    // The centre of the node's bounding box is taken as a point in the popup root's space and
    // converted to world space for tap(). A node passed here must therefore sit directly under
    // that root.
    pb::Vec2 at(pb::Node* n) const {
        pb::Rect b = n->getBoundingBox();
        return popup->getPopupRoot()->convertToWorldSpace(pb::Vec2(b.getMidX(), b.getMidY()));
    }
    int clicks() const { return count("sound", "sounds/selection.mp3"); }

    pb::Layer* host = nullptr;
    LevelUp* popup = nullptr;
    double shownAt = 0;
};

TEST_F(LevelUpTest, ButtonsWaitForTheRewardAnimation) {
    ASSERT_NE(open(4), nullptr);
    // Ready 0.33 + 0.15 + 1.0 = 1.48 s after the popup shows: a tap just before
    // does nothing, not even the click, and opens nothing.
    until(shownAt + 1.38);
    tap(at(popup->getHomeNode()).x, at(popup->getHomeNode()).y);
    until(shownAt + 1.42);
    EXPECT_EQ(clicks(), 0) << "no click sound before ready";
    EXPECT_FALSE(popup->isReady());
    // The checks bracket the ready moment of 1.48 s: 1.42 is 0.06 s short of it and 1.52 is 0.04 s
    // past it. A change to the animation times has to move these numbers too.
    until(shownAt + 1.52);
    EXPECT_TRUE(popup->isReady());
    EXPECT_EQ(enteredCount("GamePlaySceneSelection"), 0) << "the early tap did not go home later";
    EXPECT_EQ(count("sound", "sounds/congradulation.mp3"), 1);
    EXPECT_FALSE(find("animation", "ToyRewardGiven").empty());
    EXPECT_FALSE(find("animation", "TextAni").empty());
    // Once ready every tap clicks, even one that hits no button.
    tap(40, 600);
    EXPECT_EQ(clicks(), 1);
    EXPECT_EQ(enteredCount("GamePlaySceneSelection"), 0);
}

TEST_F(LevelUpTest, HomeStoresTheNumberAndOpensTheMap) {
    ASSERT_NE(open(3), nullptr);
    until(shownAt + 1.6);
    int musicBefore = musicPlays("sounds/bg.mp3");
    tap(at(popup->getHomeNode()).x, at(popup->getHomeNode()).y);
    until(now() + 0.6);
    // The default of -1 keeps a missing key apart from a stored number. The popup stores the
    // activity just left, here 3, and the map then marks the button after it.
    EXPECT_EQ(store()->getIntegerForKey(key::HandPointerPosition, -1), 3);
    EXPECT_EQ(enteredCount("GamePlaySceneSelection"), 1);
    EXPECT_EQ(musicPlays("sounds/bg.mp3"), musicBefore) << "music restarts only after the last activity";
    auto* s = running<GamePlaySceneSelection>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getIndicator()->getPosition(), pb::Vec2(60, 148));  // the fourth stop's spot
}

TEST_F(LevelUpTest, NextAfterNineStartsTen) {
    ASSERT_NE(open(9), nullptr);
    until(shownAt + 1.6);
    tap(at(popup->getNextNode()).x, at(popup->getNextNode()).y);
    until(now() + 0.6);
    // Activity 10: its placeholder, or its scene once it exists.
    auto* cs = running<ComingSoon>();
    if (cs) EXPECT_EQ(cs->getActivityNumber(), 10);
    else EXPECT_EQ(lastEntered(), "GamePlaySceneSleep");
    // This counts from the start of the test, so it also shows that building and showing the popup
    // played no background music.
    EXPECT_EQ(musicPlays("sounds/bg.mp3"), 1) << "next restarts the music";
}

TEST_F(LevelUpTest, ReplayRestartsTheSameActivity) {
    ASSERT_NE(open(6), nullptr);
    ComingSoon* cs = nullptr;
    until(shownAt + 1.6);
    tap(at(popup->getReplayNode()).x, at(popup->getReplayNode()).y);
    until(now() + 0.6);
    // Activity 6 again: its placeholder, or its scene once it exists.
    if ((cs = running<ComingSoon>())) EXPECT_EQ(cs->getActivityNumber(), 6);
    else EXPECT_EQ(lastEntered(), "GamePlaySceneMakingSegg");
}

TEST_F(LevelUpTest, AfterTheLastActivityNextIsGoneAndHomeRestartsMusic) {
    ASSERT_NE(open(10, true), nullptr);
    EXPECT_FALSE(popup->getNextNode()->isVisible());
    EXPECT_TRUE(popup->getCaptureNode()->isVisible());
    until(shownAt + 1.6);
    // Next is hidden here but keeps its place, so its centre can still be worked out and tapped.
    pb::Vec2 next = at(popup->getNextNode());
    // Passing this time to musicStops() and musicPlays() leaves out whatever was recorded before
    // the taps.
    double before = now();
    tap(next.x, next.y);
    frames(20);
    // The capture button sits where next was: the popup leaves it to the activity.
    EXPECT_EQ(clicks(), 1);
    // The one entry is the bare scene that open() ran.
    EXPECT_EQ(entered.size(), 1u) << "no scene change";
    tap(at(popup->getHomeNode()).x, at(popup->getHomeNode()).y);
    until(now() + 0.6);
    EXPECT_EQ(store()->getIntegerForKey(key::HandPointerPosition, -1), 10);
    EXPECT_EQ(musicStops(before), 1);
    EXPECT_EQ(musicPlays("sounds/bg.mp3", before), 1) << "from its beginning";
    EXPECT_EQ(enteredCount("GamePlaySceneSelection"), 1);
}

// Replay after the last activity, with "HandPointerPosition" 0 or 10.
class LevelUpReplayAfterTen : public LevelUpTest, public ::testing::WithParamInterface<int> {};

TEST_P(LevelUpReplayAfterTen, RestartsMusicOnlyWhenTheStoreSaysTen) {
    const int stored = GetParam();
    ASSERT_NE(open(10, true), nullptr);
    // This has to follow open(), which writes the start settings itself. The popup's own number is
    // 10 in both runs, so the stored value is the sole difference between music restarting and
    // playing on.
    store()->setIntegerForKey(key::HandPointerPosition, stored);
    until(shownAt + 1.6);
    double before = now();
    tap(at(popup->getReplayNode()).x, at(popup->getReplayNode()).y);
    until(now() + 0.6);
    EXPECT_EQ(musicPlays("sounds/bg.mp3", before), stored == 10 ? 1 : 0);
    if (auto* cs = running<ComingSoon>()) EXPECT_EQ(cs->getActivityNumber(), 10);
    else EXPECT_EQ(lastEntered(), "GamePlaySceneSleep");
}

INSTANTIATE_TEST_SUITE_P(Stored, LevelUpReplayAfterTen, ::testing::Values(0, 10),
                         [](const ::testing::TestParamInfo<int>& i) { return "Hand" + std::to_string(i.param); });

TEST_F(LevelUpTest, MusicSwitchedOffIsNotRestarted) {
    ASSERT_NE(open(10, true), nullptr);
    until(shownAt + 1.6);
    store()->setBoolForKey(key::soundState, false);
    // The popup read the switch when built; a new one reads it off.
    popup->removeFromParent();
    popup = LevelUp::createLevelUp(nullptr, host, 10);
    popup->returncapture();
    host->addChild(popup, 20);
    popup->showLevel();
    // Counted from now, since shownAt still belongs to the popup that was removed.
    until(now() + 1.6);
    double before = now();
    tap(at(popup->getHomeNode()).x, at(popup->getHomeNode()).y);
    until(now() + 0.6);
    EXPECT_EQ(musicPlays("sounds/bg.mp3", before), 0);
    EXPECT_EQ(enteredCount("GamePlaySceneSelection"), 1);
}

TEST_F(LevelUpTest, RunSceneNumberIgnoresNumbersOutsideTheTable) {
    // Eleven slots let the activity numbers 1 to 10 index the array directly; slot 0 stays unused.
    int made[11] = {};
    for (int n = 1; n <= 10; ++n)
        activity::registerActivity(n, [n, &made] {
            ++made[n];
            return ComingSoon::createScene(n);
        });
    ASSERT_NE(open(1), nullptr);
    popup->retain();  // it outlives the scene it was shown in, which the first change destroys
    // These are the values just below and just above the table, and a negative one. The full
    // second afterwards gives a wrongly started scene change time to show up in entered.
    for (int n : {0, 11, -3}) popup->runSceneNumber(n);
    until(now() + 1.0);
    EXPECT_EQ(entered.size(), 1u);
    for (int n = 1; n <= 10; ++n) {
        popup->runSceneNumber(n);
        until(now() + 0.6);
        auto* cs = running<ComingSoon>();
        ASSERT_NE(cs, nullptr) << n;
        EXPECT_EQ(cs->getActivityNumber(), n);
        // Exactly one call shows both that number n reached its own factory and that no earlier
        // number had called it.
        EXPECT_EQ(made[n], 1);
    }
    popup->release();
}

TEST_F(LevelUpTest, EachActivityGivesItsOwnPrizeAndBedtimeTheTeddy) {
    // Holds texture pointers, not file names, so two prize files that led to the same texture
    // object would count once and leave fewer than ten entries.
    std::set<pb::Texture2D*> seen;
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        ASSERT_NE(open(n), nullptr);
        auto* toy = dynamic_cast<pb::Sprite*>(popup->getPopupRoot()->getChildByName("popup")->getChildByName("toy"));
        ASSERT_NE(toy, nullptr) << "the layout keeps its prize sprite";
        // The cache is asked for the same path the popup should have used. Comparing pointers
        // works because the cache hands back the texture it already holds for a path.
        pb::Texture2D* expected = pb::TextureCache::getInstance()->addImage(LevelUp::prizeImage(n));
        ASSERT_NE(expected, nullptr) << LevelUp::prizeImage(n) << " is built";
        EXPECT_EQ(toy->getTexture(), expected);
        seen.insert(toy->getTexture());
    }
    EXPECT_EQ(seen.size(), 10u) << "no two activities share a prize";
    EXPECT_EQ(LevelUp::prizeImage(10), "LevelUpReward/toy.png");
}
