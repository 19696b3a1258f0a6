// Start-up: view, frame rate, design resolution, search paths, first scene and
// the stored start values; background and foreground.
#include "game/app/AppDelegate.h"

#include "engine/renderer/GLView.h"
#include "game/FoundationFixture.h"

using namespace tt::test;

namespace {
// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class Launch : public GameFixture {};
}  // namespace

TEST_F(Launch, ConfiguresTheEngineAndRunsTheFirstScene) {
    AppDelegate app;
    app.initGLContextAttrs();
    // Read back through the static getter: the attributes are held apart from any view, so they
    // can be checked before one exists.
    auto attrs = pb::GLView::getGLContextAttrs();
    EXPECT_EQ((std::vector<int>{attrs.redBits, attrs.greenBits, attrs.blueBits, attrs.alphaBits, attrs.depthBits,
                                attrs.stencilBits}),
              (std::vector<int>{8, 8, 8, 8, 24, 8}));

    // The host's view is kept.
    auto* host = pb::GLView::createNull(pb::Size(1920, 1080));
    // Must come before the launch call, which makes a view of its own when it finds none.
    app.setGLView(host);
    // Seeded with the opposite of what launch writes, so the false read below can only come from
    // launch.
    store()->setBoolForKey(key::isAdLoaded, true);
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    EXPECT_EQ(director()->getOpenGLView(), host);
    EXPECT_NEAR(director()->getAnimationInterval(), 1.0 / 30, 1e-12);
    EXPECT_EQ(host->getDesignResolutionSize(), pb::Size(960, 640));
    EXPECT_EQ(host->getResolutionPolicy(), pb::ResolutionPolicy::EXACT_FIT);
    // EXACT_FIT scales each axis by itself: 1920 / 960 = 2 across, 1080 / 640 = 1.6875 down.
    EXPECT_NEAR(host->getScaleX(), 2.0f, 1e-6);
    EXPECT_NEAR(host->getScaleY(), 1080.0f / 640.0f, 1e-6);
    // Compared as a vector, so the order of the folders counts as well as their names.
    EXPECT_EQ(pb::FileUtils::getInstance()->getSearchPaths(),
              (std::vector<std::string>{"Armatures/", "misc/", "scenes/", "sounds/", "starsPop/", "promotion/"}));
    EXPECT_FALSE(store()->getBoolForKey(key::isAdLoaded, true));
    step(1);
    EXPECT_NE(director()->getRunningScene(), nullptr);
}

TEST_F(Launch, WithoutAHostViewMakesOneNamedThisGame) {
    // Drops the director the fixture set up, so that launch starts with no view to keep.
    pb::Director::destroyInstance();
    AppDelegate app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    ASSERT_NE(director()->getOpenGLView(), nullptr);
    EXPECT_EQ(director()->getOpenGLView()->getViewName(), "thisGame");
}

// At 30 frames a second, 15 frames use up 0.5 s of the 1 s delay. The 60 frames in the background
// would add 2 s if they counted; the last 16 bring the sum to 31 frames, just past the second.
TEST_F(Launch, BackgroundStopsFramesOnlyAndForegroundResumes) {
    AppDelegate app;
    int fired = 0;
    scene->runAction(pb::Sequence::create(pb::DelayTime::create(1.0), pb::CallFunc::create([&] { ++fired; }), nullptr));
    step(15);
    app.applicationDidEnterBackground();
    auto frames = director()->getTotalFrames();
    step(60);  // the host keeps calling; nothing advances
    EXPECT_EQ(director()->getTotalFrames(), frames);
    EXPECT_EQ(fired, 0);
    app.applicationWillEnterForeground();
    step(16);
    EXPECT_EQ(fired, 1);  // the timer went on from where it stopped
}

// Calls the two writers directly, without an AppDelegate, over values that differ from the start
// values.
TEST_F(Launch, StartValuesAreWrittenOnEveryLaunch) {
    // A previous run left the music off, a banner height and lists behind.
    store()->setBoolForKey(key::soundState, false);
    store()->setBoolForKey(key::touchState, false);
    store()->setBoolForKey(key::scaleY, true);
    store()->setIntegerForKey(key::adData, 168);
    store()->setBoolForKey(key::bannerAllowed, true);
    store()->setIntegerForKey(key::useCase, 0);
    store()->setStringForKey(key::rulesMetaResponce, "x");
    store()->setBoolForKey(key::downloadExitImageComplete, true);

    StoredSettings::writePolicyStartValues();
    StoredSettings::writeSplashStartValues();

    // The fallback is the opposite of the expected value here and in the next loop, so a key that
    // was never written fails too.
    for (const char* k : {key::soundState, key::effectState, key::touchState, key::firstStart, key::laodingImages})
        EXPECT_TRUE(store()->getBoolForKey(k, false)) << k;
    for (const char* k : {key::scaleY, key::bannerAllowed, key::downloadAdImageComplete,
                          key::downloadExitImageComplete, key::downloadThumbImageComplete})
        EXPECT_FALSE(store()->getBoolForKey(k, true)) << k;
    // No start value is -1, so reading it would mean the key is missing.
    EXPECT_EQ(store()->getIntegerForKey(key::adData, -1), 0);
    EXPECT_EQ(store()->getIntegerForKey(key::useCase, -1), 2);
    EXPECT_EQ(store()->getIntegerForKey(key::load, -1), 5);
    EXPECT_EQ(store()->getIntegerForKey(key::show, -1), 1);
    // An unset text is stored as the four letters "NULL", not as an empty string; the empty
    // fallback tells the two apart.
    for (const char* k : {key::rulesMetaResponce, key::rulesExitMetaResponce, key::exitImagePath, key::adImagePath,
                          key::newImagePath})
        EXPECT_EQ(store()->getStringForKey(k, ""), "NULL") << k;
    // Never written at start-up: reads its default.
    EXPECT_EQ(store()->getIntegerForKey(key::HandPointerPosition, 0), 0);
}
