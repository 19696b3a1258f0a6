// The host program end to end: the committed activity 1 playthrough, activity
// 1's edge cases, and the host's exit statuses. Each run has its own folder.
#include <gtest/gtest.h>
#include <jansson.h>

#include <string>
#include <vector>

#include "e2e/ActivityRows.h"
#include "e2e/HostRun.h"
#include "support/TestEnv.h"

namespace {

using namespace tt::test::e2e;

// The common start: title, map, activity 1, until the remote is ready.
const char* kToActivity1 =
    "at 8 wait-for @playBtn\n"
    "at 9 tap @playBtn\n"
    "at 13.5 tap @btns/1\n"
    "at 19.8 wait-for @remote\n";

// The committed playthrough's own steps on the trace.
void playthroughSteps(const HostRun& r) {
    // The steps' animations and sounds, in this order, after the activity starts.
    long at = r.find(0, "scene", "class", "GamePlayScene1");
    ASSERT_GE(at, 0);
    const std::vector<HostRun::Step> steps = {
        {"sound", "file", "sounds/level1/speaking/start.mp3"},
        {"animation", "name", "curtainAni"},
        {"animation", "name", "remoteCome"},
        {"animation", "name", "remoteAni"},
        {"animation", "name", "tVOn"},
        {"sound", "file", "sounds/level1/speaking/when-see-tv.mp3"},
        {"animation", "name", "phoneCome"},
        {"sound", "file", "sounds/level1/press-button.mp3"},
        {"sound", "file", "sounds/level1/press-button.mp3"},
        {"sound", "file", "sounds/level1/press-button.mp3"},
        {"animation", "name", "numberDial"},
        {"sound", "file", "sounds/popup-come.mp3"},
        {"animation", "name", "shirtDcreenCome"},
        {"animation", "name", "itemAni1"},
        {"sound", "file", "sounds/level1/speaking/appern-making.mp3"},
        {"animation", "name", "itemMove1"},
        {"animation", "name", "itemAni2"},
        {"animation", "name", "itemMove2"},
        {"animation", "name", "itemAni3"},
        {"animation", "name", "itemMove3"},
        {"animation", "name", "itemAni4"},
        {"animation", "name", "itemMove4"},
        {"animation", "name", "shirtMakingDone"},
        {"animation", "name", "dressGridCome"},
        {"animation", "name", "dressGridGo"},
        {"animation", "name", "combCome"},
        {"animation", "name", "combAni"},
        {"animation", "name", "indication1"},
        {"sound", "file", "sounds/level1/comb-sound.mp3"},
        {"sound", "file", "sounds/level1/speaking/hair-style.mp3"},
        {"animation", "name", "ani3"},
        {"animation", "name", "perfumeCome"},
        {"animation", "name", "perumeAni"},
        {"sound", "file", "sounds/level1/perfume.mp3"},
        {"animation", "name", "perfumeMove"},
        {"sound", "file", "sounds/level1/speaking/perfume.mp3"},
        {"animation", "name", "capSreenCome"},
        {"animation", "name", "brushCome"},
        {"animation", "name", "brushAni"},
        {"animation", "name", "indication2"},
        {"sound", "file", "sounds/leve1/pencil.mp3"},
        {"animation", "name", "paintingDone"},
        {"sound", "file", "sounds/level1/speaking/cap-done.mp3"},
        {"sound", "file", "sounds/star-particles-2.mp3"},
        {"animation", "name", "ToyRewardGiven"},
        {"sound", "file", "sounds/congradulation.mp3"},
    };
    ASSERT_TRUE(r.inOrder(at, steps));
    // The two strokes made one hair-style line: the count was kept over the lift.
    EXPECT_EQ(r.events("sound", "file", "sounds/level1/speaking/hair-style.mp3").size(), 1u);
    EXPECT_EQ(r.events("animation", "name", "combAni").size(), 2u);  // arrival + after the first lift

    // Ad traffic: the activity's interstitial went out, the stand-in answered
    // through the bridge, and the banner height came back.
    auto outHas = [&](const std::string& name) {
        for (auto* j : r.events("bridge-out"))
            if (HostRun::str(j, "json").find("\"" + name + "\"") != std::string::npos) return true;
        return false;
    };
    auto inHas = [&](const std::string& name) {
        for (auto* j : r.events("bridge-in"))
            if (HostRun::str(j, "json").find("\"" + name + "\"") != std::string::npos) return true;
        return false;
    };
    for (const char* m : {"requestAdMobInterstitial", "loadAdMobInterstitial", "loadAdMobBanner", "showAd", "hideAd"})
        EXPECT_TRUE(outHas(m)) << m;
    for (const char* m : {"returnFromBanner", "onCloseReturn", "returnFromAD"}) EXPECT_TRUE(inHas(m)) << m;
    auto banner = r.events("bridge-in");
    bool sawHeight = false;
    for (auto* j : banner) sawHeight |= HostRun::str(j, "json").find("{\"bundleid\":\"100\"}") != std::string::npos;
    EXPECT_TRUE(sawHeight);
}

INSTANTIATE_TEST_SUITE_P(Activity1, Playthrough,
                         ::testing::Values(PlaythroughRow{
                             "FromLaunchToHome",
                             "activity1_playthrough.txt",
                             7,
                             {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection", "GamePlayScene1",
                              "GamePlaySceneSelection"},
                             // 0 on the title, then 1 from the popup's home button
                             {0, 1},
                             {"a1-01-remote.png", "a1-05-tick.png", "a1-10-reward.png"},
                             playthroughSteps}),
                         RowName());

TEST(HostActivity1, PhoneKeysLightOneAtATime) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    // The second tap comes 0.2 s after the first: too early, the next key is
    // not ready yet. Then two more taps light the rest.
    runHost(r, dir, std::string(kToActivity1) +
                        "at 21 tap @remote\n"
                        "at 25.6 tap @mobie\n"
                        "at 25.8 tap @mobie\n"
                        "at 26.5 expect @mobie/seven hidden\n"
                        "at 26.6 tap @mobie\n"
                        "at 27.1 expect @mobie/seven visible\n"
                        "at 27.1 expect @mobie/six hidden\n"
                        "at 27.2 tap @mobie\n"
                        "at 27.5 expect @mobie/six visible\n"
                        "at 28 quit\n",
           "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.events("sound", "file", "sounds/level1/press-button.mp3").size(), 3u);
    EXPECT_EQ(r.events("animation", "name", "numberDial").size(), 1u);
}

// Reaches the pieces quickly from a run that plays the phone.
const char* kToPieces =
    "at 21 tap @remote\n"
    "at 25.6 tap @mobie\n"
    "at 26.1 tap @mobie\n"
    "at 26.6 tap @mobie\n";

// Dropped beside the dummy: back home, still pulsing, and taken again.
INSTANTIATE_TEST_SUITE_P(
    Activity1, ReleasedOffTarget,
    ::testing::Values(ReleaseRow{"PieceReleasedOffTheDummy",
                                 std::string(kToActivity1) + kToPieces +
                                     "at 37 drag @item1 200 500 0.4\n"
                                     "at 38.5 expect @item1 visible\n"
                                     "at 39 drag @item1 @dummyShirt 0.5\n"
                                     "at 42 quit\n",
                                 // the second drag found piece 1 at home: x 347 in level1.lay
                                 {{"@item1", 2, 1, 347.0}},
                                 {{"animation", "name", "itemMove1", 1},
                                  // on arrival and again after the failed drop
                                  {"animation", "name", "itemAni1", 2},
                                  {"animation", "name", "itemAni2", 1},
                                  {"sound", "file", "sounds/cleaning/speaking/drop2.mp3", 1}},
                                 nullptr}),
    RowName());

TEST(HostActivity1, BadInputFailsWithOneLineAndItsStatus) {
    struct Case {
        const char* script;
        const char* extra;
        int status;
        const char* needle;
    };
    const Case cases[] = {
        {"at 1 tap 10\n", "--no-render", 4, "script.txt:1: missing y"},
        {"at 1 tap @noSuchNode\n", "--no-render", 5, "line 1: no node matches @noSuchNode"},
        {"at 1 quit\n", "--no-render --ads sometimes", 2, "--ads wants auto, manual or none"},
        {"at 1 quit\n", "--no-render --assets /nonexistent/assets", 3, "assets folder"},
    };
    for (const auto& c : cases) {
        const std::string dir = tt::test::freshDir(std::to_string(c.status));
        HostRun r;
        runHost(r, dir, c.script, c.extra);
        EXPECT_EQ(r.status, c.status) << c.script << r.err;
        EXPECT_NE(r.err.find(c.needle), std::string::npos) << r.err;
    }
}

TEST(HostActivity1, ManualAdsHoldTouchesUntilTheCloseButton) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    // With --ads manual the placeholder stays up: the remote cannot be tapped
    // through it. Its close button sends onCloseReturn; then the remote works.
    runHost(r, dir, std::string(kToActivity1) +
                        "at 21 tap @remote\n"
                        "at 23 expect @adInterstitial visible\n"
                        "at 23.5 tap @adClose\n"
                        "at 24.5 expect @adInterstitial hidden\n"
                        "at 25 tap @remote\n"
                        "at 26 quit\n",
           "--no-render --ads manual");
    ASSERT_EQ(r.status, 0) << r.err;
    auto taps = r.events("animation", "name", "tVOn");
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_GE(HostRun::t(taps[0]), 24.99);  // only the tap after closing
    auto closes = r.events("bridge-in");
    int onClose = 0;
    for (auto* j : closes) onClose += HostRun::str(j, "json").find("onCloseReturn") != std::string::npos;
    EXPECT_EQ(onClose, 1);
}

INSTANTIATE_TEST_SUITE_P(Activity1, LeaveByButton,
                         ::testing::Values(LeaveRow{"HomeStoresOne",
                                                    std::string(kToActivity1) + "at 21 tap @=home.png\nat 23 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlayScene1", "GamePlaySceneSelection"},
                                                    {0, 1},
                                                    {}},
                                           LeaveRow{"NextGoesToTheDressUp",
                                                    std::string(kToActivity1) + "at 21 tap @=next.png\nat 23 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlayScene1", "GamePlaySceneDressUp1"},
                                                    {0},
                                                    {}}),
                         RowName());

}  // namespace
