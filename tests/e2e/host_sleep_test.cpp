// The bedtime activity end to end through the host: the committed playthrough
// from the map to the photo scene on the trace, the steps that wait for their
// turn, the brushing count over releases, and home storing 0.
#include <gtest/gtest.h>
#include <jansson.h>

#include <string>
#include <vector>

#include "e2e/ActivityRows.h"
#include "e2e/HostRun.h"
#include "support/TestEnv.h"

namespace {

using namespace tt::test::e2e;

// Title, map, bedtime; the first pyjama is offered at about 18 s.
const char* kToSleep =
    "at 8 wait-for @playBtn\n"
    "at 9 tap @playBtn\n"
    "at 13.5 tap @btns/10\n";

// The three pyjamas and the toothpaste: the brush is ready at about 33 s.
const char* kToBrush =
    "at 20 tap @dress1\n"
    "at 22.5 tap @dress2\n"
    "at 25 tap @dress3\n"
    "at 28.5 tap @tube\n";

// The committed playthrough's own steps on the trace.
void playthroughSteps(const HostRun& r) {
    long at = r.find(0, "scene", "class", "GamePlaySceneSleep");
    ASSERT_GE(at, 0);
    const std::vector<HostRun::Step> steps = {
        {"sound", "file", "sounds/cleaning-pool/speaking/start.mp3"},
        {"animation", "name", "curtainAni"},
        {"animation", "name", "gridCome"},
        {"animation", "name", "dressAni1"},
        {"animation", "name", "dressMove1"},
        {"sound", "file", "sounds/sleep/select-pajama.mp3"},
        {"animation", "name", "dressAni2"},
        {"animation", "name", "dressMove2"},
        {"animation", "name", "dressAni3"},
        {"animation", "name", "dressMove3"},
        {"animation", "name", "breathing1"},
        {"animation", "name", "brushCome"},
        {"animation", "name", "tubeAni"},
        {"animation", "name", "pasteDrop"},
        {"sound", "file", "sounds/sleep/paste-apply.mp3"},
        {"animation", "name", "girlMove"},
        {"animation", "name", "brushAni"},
        {"sound", "file", "sounds/sleep/speaking/brush-teeth.mp3"},
        {"animation", "name", "indication14"},
        {"sound", "file", "sounds/sleep/teeth-brush.mp3"},
        {"animation", "name", "brushAni"},  // released after the first stroke
        {"sound", "file", "sounds/sleep/teeth-brush.mp3"},
        {"sound", "file", "sounds/makeup/1.mp3"},
        {"animation", "name", "cupCome"},
        {"animation", "name", "cupAni"},
        {"animation", "name", "cupMove"},
        {"animation", "name", "guggle"},
        {"sound", "file", "sounds/sleep/water-guggling.mp3"},
        {"animation", "name", "girlMoveBack"},
        {"animation", "name", "bookCome"},
        {"sound", "file", "sounds/sleep/speaking/sleeping-trouser.mp3"},
        {"animation", "name", "bookread"},
        {"sound", "file", "sounds/book-sound.mp3"},
        {"animation", "name", "milkScreencome"},
        {"animation", "name", "milkAni"},
        {"sound", "file", "sounds/sleep/speaking/glass-of-milk.mp3"},
        {"animation", "name", "milkDop"},
        {"animation", "name", "spoonAni"},
        {"sound", "file", "sounds/sleep/speaking/suger.mp3"},
        {"animation", "name", "spoonMove"},
        {"animation", "name", "drinkMilk"},
        {"sound", "file", "sounds/sleep/drink.mp3"},
        {"animation", "name", "ani2"},
        {"animation", "name", "blanketGridCome"},
        {"animation", "name", "blanketGridOut"},
        {"animation", "name", "indication15"},
        {"sound", "file", "sounds/sleep/button-turn-off.mp3"},
        {"animation", "name", "charSleep"},
        {"sound", "file", "sounds/star-particles-2.mp3"},
        {"animation", "name", "ToyRewardGiven"},
        {"sound", "file", "sounds/congradulation.mp3"},
        {"sound", "file", "sounds/camera.mp3"},
        {"capture", "", ""},
        {"scene", "class", "GamePlaySceneSnapShot"},
    };
    ASSERT_TRUE(r.inOrder(at, steps));
    // The one capture after the popup wrote the shared capture file.
    long cap = r.find(0, "sound", "file", "sounds/camera.mp3");
    long shot = r.findKind(cap, "capture");
    ASSERT_GE(shot, 0);
    EXPECT_NE(HostRun::str(r.trace[shot], "path").find("GalleryImageName.png"), std::string::npos);
    EXPECT_TRUE(json_is_true(json_object_get(r.trace[shot], "ok")));
    // One brushing done over two strokes: the count carried over the lift.
    EXPECT_EQ(r.events("sound", "file", "sounds/makeup/1.mp3").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sleep, Playthrough,
                         ::testing::Values(PlaythroughRow{
                             "ToThePhoto",
                             "sleep_playthrough.txt",
                             7,
                             {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection", "GamePlaySceneSleep",
                              "GamePlaySceneSnapShot", "MainMenu"},
                             // 0 on the title, and 0 again from the main menu the photo scene led to
                             {0, 0},
                             // the capture in the writable folder, then the script's screenshots
                             {"w/GalleryImageName.png", "s-03-brushing.png", "s-08-sleep.png", "s-10-photo.png"},
                             playthroughSteps}),
                         RowName());

TEST(HostSleep, StepsAnswerOnlyInTheirTurn) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir,
            std::string(kToSleep) +
                // pyjamas 2 and 3 and the lamp before their turn
                "at 19.5 tap @dress3\n"
                "at 19.7 tap @dress2\n"
                "at 19.9 tap @lamp2\n" +
                kToBrush + "at 30 quit\n",
            "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* a : {"dressMove1", "dressMove2", "dressMove3", "pasteDrop"})
        EXPECT_EQ(r.events("animation", "name", a).size(), 1u) << a;
    auto m2 = r.events("animation", "name", "dressMove2");
    ASSERT_EQ(m2.size(), 1u);
    EXPECT_GT(HostRun::t(m2[0]), 22.4);
    EXPECT_TRUE(r.events("animation", "name", "charSleep").empty());
    EXPECT_TRUE(r.events("sound", "file", "sounds/sleep/button-turn-off.mp3").empty());
}

TEST(HostSleep, BrushingCountsOnOverReleasesAndThePasteGoesAt100) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir,
            std::string(kToSleep) + kToBrush +
                "at 33.5 rub @brush @dummy 100\n"
                "at 38 expect @brush/paste visible\n"
                "at 38.5 rub @brush @dummy 60\n"
                "at 42 expect @brush/paste hidden\n"
                "at 42.5 rub @brush @dummy 100\n"
                "at 50 quit\n",
            "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    // Each stroke starts the looped sound once; each release sends the brush home.
    EXPECT_EQ(r.events("sound", "file", "sounds/sleep/teeth-brush.mp3").size(), 3u);
    EXPECT_EQ(r.events("animation", "name", "brushAni").size(), 3u);  // arrival + two releases
    auto res = r.events("resolve", "ref", "@brush");
    ASSERT_EQ(res.size(), 3u);
    EXPECT_NEAR(json_number_value(json_object_get(res[1], "x")), 283.0, 0.5);
    // Clean only on the third stroke: 100 + 60 was not enough.
    auto done = r.events("sound", "file", "sounds/makeup/1.mp3");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_GT(HostRun::t(done[0]), 42.5);
    EXPECT_EQ(r.events("animation", "name", "cupCome").size(), 1u);
}

// The brush goes back (0.4 s), then waits (0.4 s), then its hint; when the
// teeth are clean it leaves (0.4 s), waits (0.4 s), then the cup comes.
TEST(HostSleep, TheBrushMovesThenWaits) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir,
            std::string(kToSleep) + kToBrush +
                "at 33.5 drag @brush 500 400 0.2\n"  // lifted at 33.7 s, away from the mouth
                "at 36 rub @brush @dummy 250\n"
                "at 48 quit\n",
            "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    auto hints = r.events("animation", "name", "brushAni");
    ASSERT_EQ(hints.size(), 2u);  // arrival, after the release (the rub ends clean)
    // 0.8 s after the lift (the drag's last frame, 33.7 s or the one after): 34.5 s, at most two frames on
    EXPECT_GE(HostRun::t(hints[1]), 34.5);
    EXPECT_LE(HostRun::t(hints[1]), 34.57);
    auto clean = r.events("sound", "file", "sounds/makeup/1.mp3");
    auto cup = r.events("animation", "name", "cupCome");
    ASSERT_EQ(clean.size(), 1u);
    ASSERT_EQ(cup.size(), 1u);
    EXPECT_NEAR(HostRun::t(cup[0]) - HostRun::t(clean[0]), 0.8, 0.05);
}

// Home stores 0 during play, and from its hidden place after completion.
INSTANTIATE_TEST_SUITE_P(
    Sleep, LeaveByButton,
    ::testing::Values(LeaveRow{"HomeDuringPlayStoresZero",
                               std::string(kToSleep) + "at 21 tap @sleep/home\nat 23 quit\n",
                               {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection", "GamePlaySceneSleep",
                                "GamePlaySceneSelection"},
                               {0, 0},
                               {{"animation", "name", "ToyRewardGiven", 0}}},
                      LeaveRow{"HomeFromItsHiddenPlaceAfterCompletionStoresZero",
                               // the playthrough until the popup is up (its capture is tapped at 98.5 s)
                               upTo("sleep_playthrough.txt", 98.5) +
                                   "at 99 expect @sleep/home hidden\nat 99 tap @sleep/home\nat 101 quit\n",
                               {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection", "GamePlaySceneSleep",
                                "GamePlaySceneSelection"},
                               {0, 0},
                               // the popup came, and no photo was taken before home
                               {{"animation", "name", "ToyRewardGiven", 1},
                                {"sound", "file", "sounds/camera.mp3", 0}}}),
    RowName());

}  // namespace
