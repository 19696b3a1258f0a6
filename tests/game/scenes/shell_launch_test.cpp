// Launch chain and title screen on the simulated clock.
#include "game/scenes/Splash.h"

#include "game/ShellFixture.h"

#include "engine/scene/ParticleSystem.h"
#include "game/app/AppDelegate.h"
#include "game/scenes/MainMenu.h"

using namespace tt::test;

namespace {
constexpr double kFrame = 1.0 / 30;
}

TEST_F(ShellTest, LaunchRunsPolicySplashThenMainMenuAtSixPointFour) {
    AppDelegate app;
    app.setGLView(view);
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    frame();
    // Start values are in place before the splash reads anything.
    EXPECT_TRUE(store()->getBoolForKey(key::soundState, false));
    EXPECT_EQ(store()->getIntegerForKey(key::useCase, 0), 2);
    EXPECT_FALSE(store()->getBoolForKey(key::bannerAllowed, true));

    until(9.0);
    ASSERT_GE(entered.size(), 3u);
    EXPECT_EQ(entered[0].cls, "Policy");
    EXPECT_NEAR(entered[0].t, 0.0, kFrame);
    ASSERT_NE(firstEntered("Splash"), nullptr);
    EXPECT_NEAR(firstEntered("Splash")->t, 0.4, kFrame / 2);
    ASSERT_NE(firstEntered("MainMenu"), nullptr);
    EXPECT_NEAR(firstEntered("MainMenu")->t, 6.4, kFrame / 2);
    EXPECT_EQ(enteredCount("MainMenu"), 1) << "the menu is shown once although no promotion server answers";

    // The call runs on the first step after the fade ends at 0.9 s; the wait
    // that follows counts from 0.9 s, so the jingle lands on 1.9 s exactly.
    auto logo = find("animation", "timeLineSN");
    ASSERT_EQ(logo.size(), 1u);
    EXPECT_GE(logo[0].t, 0.9 - 1e-6);
    EXPECT_LE(logo[0].t, 0.9 + kFrame + 1e-6);
    auto jingle = find("sound", "allPubSounds/kelpo.mp3");
    ASSERT_EQ(jingle.size(), 1u);
    EXPECT_NEAR(jingle[0].t, 1.9, kFrame / 2);
    // Splash reset of the promotion state.
    EXPECT_EQ(store()->getStringForKey(key::rulesMetaResponce, ""), "NULL");
    EXPECT_EQ(musicPlays("sounds/bg.mp3"), 1);
}

TEST_F(ShellTest, TapsOnPolicyAndSplashDoNothing) {
    AppDelegate app;
    app.setGLView(view);
    app.applicationDidFinishLaunching();
    until(0.2);
    tap(480, 320);
    until(2.0);
    tap(480, 320);
    tap(480, 560);
    until(6.0);
    EXPECT_EQ(count("sound", "sounds/selection.mp3"), 0);
    EXPECT_EQ(enteredCount("MainMenu"), 0);
    until(6.5);
    EXPECT_EQ(enteredCount("MainMenu"), 1);
}

class MainMenuTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        StoredSettings::writePolicyStartValues();
        director()->runWithScene(MainMenu::createScene());
        frame();
        menu = running<MainMenu>();
        ASSERT_NE(menu, nullptr);
    }
    MainMenu* menu = nullptr;
    // Title centre, clear of the other controls.
    const pb::Vec2 title{480, 560};
};

TEST_F(MainMenuTest, EntryWritesKeysAndStartsTheTitleSequence) {
    EXPECT_EQ(store()->getIntegerForKey(key::HandPointerPosition, -1), 0);
    EXPECT_TRUE(store()->getBoolForKey(key::isOnMain, false));
    EXPECT_TRUE(store()->getBoolForKey(key::bannerAllowed, false));
    until(3.0);
    auto welcome = find("sound", "sounds/main-page/welcome.mp3");
    ASSERT_EQ(welcome.size(), 1u);
    EXPECT_NEAR(welcome[0].t, 1.0, kFrame);
    for (const char* a : {"titleAni", "playAni", "moreGameAni", "carAni"}) {
        auto v = find("animation", a);
        ASSERT_FALSE(v.empty()) << a;
        EXPECT_TRUE(v[0].loop) << a;
    }
    EXPECT_FALSE(find("animation", "ani1").empty()) << "the characters take turns";
    EXPECT_TRUE(menu->isTitleTouchReady());
}

TEST_F(MainMenuTest, TitleAnswersOnlyWhenReadyAndNotDuringItsAnimation) {
    // Open the gate the promotion popup closes at start, so only readiness decides.
    until(1.5);
    store()->setBoolForKey(key::touchState, true);
    ASSERT_FALSE(menu->isTitleTouchReady());
    tap(title.x, title.y);
    EXPECT_TRUE(find("animation", "titleTouch").empty()) << "tap before ready";
    EXPECT_NEAR(menu->getTouchSpark()->getPosition().x, title.x, 0.5f) << "the sparkle still jumps to the touch";

    until(4.2);  // ready and the popup's 4 s block over
    ASSERT_TRUE(menu->isTitleTouchReady());
    int welcomes = count("sound", "sounds/main-page/welcome.mp3");
    tap(title.x, title.y);
    EXPECT_EQ(find("animation", "titleTouch").size(), 1u);
    EXPECT_EQ(count("sound", "sounds/main-page/welcome.mp3"), welcomes + 1);

    frames(30);  // 1 s into the 2.5 s wait
    tap(title.x, title.y);
    EXPECT_EQ(find("animation", "titleTouch").size(), 1u) << "ignored while it plays";
    until(now() + 1.6);
    tap(title.x, title.y);
    EXPECT_EQ(find("animation", "titleTouch").size(), 2u);
}

TEST_F(MainMenuTest, PlayAndMoreGamesTogetherOpenTheStoreAndStartTheMap) {
    until(4.2);
    // Put more-games over play: one tap hits both.
    menu->getMoreGamesNode()->setPosition(menu->getPlayNode()->getPosition());
    pb::Vec2 p = menu->getPlayNode()->getPosition();
    tap(p.x, p.y);
    EXPECT_EQ(count("open-url", MainMenu::kStoreLink), 1);
    EXPECT_EQ(find("animation", "touchOnPlay").size(), 1u);
    EXPECT_EQ(count("sound", "sounds/selection.mp3"), 2) << "one click per button hit";
    double tapAt = now();
    // Further taps do nothing: listeners gone, gate closed.
    tap(p.x, p.y);
    tap(480, 560);
    EXPECT_EQ(count("open-url", MainMenu::kStoreLink), 1);
    EXPECT_EQ(count("sound", "sounds/selection.mp3"), 2);
    until(tapAt + 1.2);
    ASSERT_NE(firstEntered("GamePlaySceneSelection"), nullptr);
    EXPECT_NEAR(firstEntered("GamePlaySceneSelection")->t, tapAt + 1.0, 2 * kFrame);
}
