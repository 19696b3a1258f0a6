// The host end to end through the cupcake activity: the committed
// playthrough on the trace, repeated targets tapped too early, the
// decoration grid (switching, closing, praise per category), finishing
// without a decoration, and the next buttons from pizza to spaghetti.
#include <gtest/gtest.h>
#include <jansson.h>

#include <string>
#include <vector>

#include "e2e/ActivityRows.h"
#include "e2e/HostRun.h"
#include "support/TestEnv.h"

namespace {

using namespace tt::test::e2e;

// Title, map, the cupcake button; the cream is ready and the ad closed at 19.8.
const char* kToCupcake =
    "at 8 wait-for @playBtn\n"
    "at 9 tap @playBtn\n"
    "at 13.5 tap @btns/5\n"
    "at 19.8 wait-for @cream\n";

// Every tap step at its time; the decoration opens at about 69.6 s.
const char* kToDecoration =
    "at 20 tap @cream\n"
    "at 23.6 tap @sugerJar\n"
    "at 27.6 tap @plate\n"
    "at 29.2 tap @plate\n"
    "at 30.8 tap @plate\n"
    "at 32.4 tap @plate\n"
    "at 34 tap @machine\n"
    "at 37.3 tap @machine\n"
    "at 41 tap @cupCakeRect\n"
    "at 43.3 tap @cupCakeRect\n"
    "at 45.6 tap @cupCakeRect\n"
    "at 47.9 tap @cupCakeRect\n"
    "at 52.2 tap @ovenRect\n"
    "at 53.5 tap @shapeOvenRect0\n"
    "at 54.8 tap @shapeOvenRect1\n"
    "at 56.1 tap @shapeOvenRect2\n"
    "at 57.4 tap @shapeOvenRect3\n";

// The committed playthrough's own steps on the trace.
void playthroughSteps(const HostRun& r) {
    // The search starts at trace index 0 and its hit becomes the starting point for the step list,
    // so a sound or animation traced under an earlier scene, such as the menu or the map, cannot
    // satisfy a cupcake step.
    const long scene = r.find(0, "scene", "class", "GamePlaySceneCupCake");
    ASSERT_GE(scene, 0);
    long at = scene;
    // The list is a chosen subsequence, not the full trace: applyItem.mp3 stands here once
    // although four decorations fly, and fruit2W and fruit3W follow without hint entries of their
    // own. Order is what matters, so a new step must go where its event first becomes due after
    // the one before it. The capture entry names no field because its path and result are checked
    // separately below.
    const std::vector<HostRun::Step> steps = {
        {"sound", "file", "sounds/vemo/cupCake/speaking/start.mp3"},
        {"animation", "name", "itemsCome"},
        {"animation", "name", "creamAnim"},
        {"animation", "name", "creamW"},
        {"sound", "file", "sounds/vemo/cupCake/cream-pour.mp3"},
        {"sound", "file", "sounds/vemo/cupCake/speaking/cream-added.mp3"},
        {"animation", "name", "sugarJarAnim"},
        {"animation", "name", "spoonW"},
        {"animation", "name", "fruit0Anim"},
        {"sound", "file", "sounds/vemo/cupCake/speaking/add-fresh-fruits.mp3"},
        {"animation", "name", "fruit0W"},
        {"animation", "name", "fruit1Anim"},
        {"animation", "name", "fruit1W"},
        {"animation", "name", "fruit2W"},
        {"animation", "name", "fruit3W"},
        {"animation", "name", "machineW"},
        {"sound", "file", "sounds/vemo/cupCake/button-machine.mp3"},
        {"sound", "file", "sounds/vemo/cupCake/mixer-sound.mp3"},
        {"animation", "name", "pouringBowl"},
        {"animation", "name", "itemBackAndShapeCome"},
        {"animation", "name", "indi0"},
        {"animation", "name", "pouring0"},
        {"animation", "name", "indi1"},
        {"animation", "name", "pouring1"},
        {"animation", "name", "pouring2"},
        {"animation", "name", "pouring3"},
        {"animation", "name", "bowlBackAndOvenCome"},
        {"animation", "name", "openOven"},
        {"sound", "file", "sounds/vemo/cupCake/Microwave -button.mp3"},
        {"animation", "name", "shape0W"},
        {"animation", "name", "shape1W"},
        {"animation", "name", "shape2W"},
        {"animation", "name", "shape3W"},
        {"sound", "file", "sounds/vemo/cupCake/Microwave door close.mp3"},
        {"animation", "name", "closeDoor"},
        {"sound", "file", "sounds/vemo/cupCake/Microwave Sounds.mp3"},
        {"animation", "name", "openAgain"},
        {"animation", "name", "shapesBakedOut"},
        {"animation", "name", "closeDoorAgain"},
        {"sound", "file", "sounds/vemo/cupCake/speaking/ice-cream-ready.mp3"},
        {"animation", "name", "btnsCome"},
        {"sound", "file", "applyItem.mp3"},
        {"sound", "file", "sounds/amazing.mp3"},
        {"sound", "file", "sounds/nice.mp3"},
        {"sound", "file", "sounds/weldone.mp3"},
        {"sound", "file", "sounds/camera.mp3"},
        {"capture", "", ""},
        {"animation", "name", "btnsBack"},
        {"sound", "file", "sounds/star-particles-2.mp3"},
        {"popup", "class", "LevelUp"},
    };
    // A fatal assertion returns only from this helper, not from the test that called it, and it
    // needs the helper to return void. If the order is broken, the counts below are skipped, since
    // they would add only noise to the first failure.
    ASSERT_TRUE(r.inOrder(at, steps));
    // Four decorations flew; the capture went to the gallery file.
    EXPECT_EQ(r.count("sound", "file", "applyItem.mp3"), 4u);
    // The flag gathers over every capture event, so one good gallery capture is enough and other
    // captures in the trace do no harm.
    bool gallery = false;
    // Path and result must hold in the same event: a failed gallery capture beside a successful
    // capture of another file leaves the flag false. A missing "ok" field also counts as false,
    // because jansson's json_is_true accepts the null that json_object_get returns for an absent
    // key.
    for (auto* j : r.events("capture"))
        gallery |= HostRun::str(j, "path").find("GalleryImageName.png") != std::string::npos &&
                   json_is_true(json_object_get(j, "ok"));
    EXPECT_TRUE(gallery);
    // The two children take turns while the scene lasts.
    size_t turns = 0;
    // The animation name alone is not specific enough, so the file is compared too; each match
    // adds 1 to the total, as the comparison's bool converts to 0 or 1.
    for (auto* j : r.events("animation", "name", "ani2")) turns += HostRun::str(j, "file") == "girl1ForCupCake.csb";
    // A lower bound is used because the number of idle turns grows with the length of the
    // playthrough; an exact count would break whenever a step's time moved.
    EXPECT_GE(turns, 3u);
}

// The suite is shared with other activities and only the row differs, so the prefix keeps the test
// names apart. The 5 in the expected values matches the map button @btns/5 and goes with leaving
// for the map; the next-button row further down expects only the 0.
INSTANTIATE_TEST_SUITE_P(Cupcake, Playthrough,
                         ::testing::Values(PlaythroughRow{
                             "FromLaunchToHome",
                             "cupcake_playthrough.txt",
                             7,
                             {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection", "GamePlaySceneCupCake",
                              "GamePlaySceneSelection"},
                             {0, 5},
                             {"cc-01-ingredients.png", "cc-16-decorated.png", "cc-17-reward.png"},
                             playthroughSteps}),
                         RowName());

// Each early tap sits between two accepted ones, so the gap between the two resulting animations
// tells whether it was ignored, taken at once or saved up until the running sequence ended.
TEST(HostCupcake, RepeatedTargetsAnswerOnlyAfterTheirSequence) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    // The plate, the machine and the moulds are each tapped again before the
    // previous sequence has ended (1.33 s, 3 s, 2 s); those taps do nothing.
    runHost(r, dir, std::string(kToCupcake) +
                        "at 20 tap @cream\n"
                        "at 23.6 tap @sugerJar\n"
                        "at 27.6 tap @plate\n"
                        "at 28.5 tap @plate\n"
                        "at 29.2 tap @plate\n"
                        "at 30.8 tap @plate\n"
                        "at 32.4 tap @plate\n"
                        "at 34 tap @machine\n"
                        "at 36 tap @machine\n"
                        "at 37.3 tap @machine\n"
                        "at 41 tap @cupCakeRect\n"
                        "at 42.5 tap @cupCakeRect\n"
                        "at 43.3 tap @cupCakeRect\n"
                        "at 44 tap @ovenRect\n"
                        "at 46 quit\n",
            "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    // The accepted plate taps are at 27.6 and 29.2, hence 1.6. Had the tap at 28.5 been taken, the
    // gap would be 0.9; had it been queued until the sequence ended, about 1.33. Both lie outside
    // the 0.05 tolerance.
    EXPECT_NEAR(r.onlyAnimation("fruit1W") - r.onlyAnimation("fruit0W"), 1.6, 0.05);
    // Machine taps at 34 and 37.3 give 3.3. The tap at 36 would give 2.0 if taken and about 3.0 if
    // queued.
    EXPECT_NEAR(r.onlyAnimation("pouringBowl") - r.onlyAnimation("machineW"), 3.3, 0.05);
    // Mould taps at 41 and 43.3 give 2.3. The tap at 42.5 would give 1.5 if taken and about 2.0 if
    // queued.
    EXPECT_NEAR(r.onlyAnimation("pouring1") - r.onlyAnimation("pouring0"), 2.3, 0.05);
    // Three mould taps were sent but only two may pour, so the third pouring must not appear. This
    // also leaves two of the four moulds empty when the oven is tapped at 44.
    EXPECT_EQ(r.count("animation", "name", "pouring2"), 0u);
    EXPECT_EQ(r.count("animation", "name", "openOven"), 0u);  // the oven is not there yet
    // The press sound belongs to the first accepted machine tap. The second one, at 37.3, starts
    // pouringBowl instead, so a count of 2 would mean that a tap ran the mixing again.
    EXPECT_EQ(r.count("sound", "file", "sounds/vemo/cupCake/button-machine.mp3"), 1u);
}

// Three choices are made through two categories, with one tap on a closed grid between them, so
// the sound counts below separate a real choice from a tap that fell through.
TEST(HostCupcake, CategoriesSwitchTheGridAndAChoiceClosesIt) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    // The leading std::string is needed because two const char pointers cannot be added. The first
    // tap waits until 70.5, about 0.9 s after the decoration opens. The tick appears together with
    // the first grid and outlives it: the last choice, at 76.5, closes the grid and the tick still
    // takes the tap at 78.5.
    runHost(r, dir, std::string(kToCupcake) + kToDecoration +
                        "at 70.5 expect @tick hidden\n"
                        "at 70.5 tap @btn1\n"
                        "at 71 expect @grid visible\n"
                        "at 71 expect @tick visible\n"
                        // switch to category 2 and choose: the cheer is category 2's
                        "at 71.2 tap @btn2\n"
                        "at 71.6 tap @grid/#3\n"
                        "at 72 expect @grid hidden\n"
                        // the grid is closed: the same spot chooses nothing
                        "at 73.5 tap @grid/#3\n"
                        // category 3 has no praise of its own
                        "at 74 tap @btn3\n"
                        "at 74.5 tap @grid/#5\n"
                        // a second choice in category 2 replaces the first on the cake
                        "at 76 tap @btn2\n"
                        "at 76.5 tap @grid/#1\n"
                        "at 78.5 tap @tick\n"
                        "at 80 expect @tick hidden\n"
                        "at 81 quit\n",
            "--no-render");
    // This is fatal, with the host's error text as the message, because counts read from a run
    // that failed would mislead, above all those that expect zero.
    ASSERT_EQ(r.status, 0) << r.err;
    // The choices at 71.6, 74.5 and 76.5 make three; the tap at 73.5 on the closed grid would have
    // made a fourth.
    EXPECT_EQ(r.count("sound", "file", "applyItem.mp3"), 3u);
    // Both cheers come from category 2, at 71.6 and 76.5. Replacing a decoration is praised like a
    // first choice, while the category 3 choice at 74.5 adds nothing.
    EXPECT_EQ(r.count("sound", "file", "sounds/weldone.mp3"), 2u);
    // Category 1 was opened at 70.5 but left before anything was chosen, so opening a grid alone
    // must not cheer.
    EXPECT_EQ(r.count("sound", "file", "sounds/nice.mp3"), 0u);
    EXPECT_EQ(r.count("sound", "file", "sounds/amazing.mp3"), 0u);
    EXPECT_EQ(r.count("popup", "class", "LevelUp"), 1u);
    EXPECT_EQ(r.count("animation", "name", "btnsBack"), 1u);
}

// Opening a category is enough to bring up the tick; no choice is needed first. The tap at 71
// comes while the grid is still open and must end the activity all the same.
TEST(HostCupcake, TickRightAfterOpeningACategoryFinishes) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir, std::string(kToCupcake) + kToDecoration +
                        "at 70.5 tap @btn0\n"
                        "at 71 tap @tick\n"
                        "at 72.5 quit\n",
            "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    // Without this zero the test could pass after an accidental choice, for example if the tick's
    // tap also reached the grid beneath it.
    EXPECT_EQ(r.count("sound", "file", "applyItem.mp3"), 0u);
    EXPECT_EQ(r.count("popup", "class", "LevelUp"), 1u);
}

// Each next scene must answer touches: the old listeners go before it
// registers its own. The cupcake's interstitial stand-in closes by itself at
// about 25 s.
INSTANTIATE_TEST_SUITE_P(Cupcake, LeaveByButton,
                         ::testing::Values(LeaveRow{"NextButtonsChainPizzaToPartyWithoutStoringTheHand",
                                                    "at 8 wait-for @playBtn\n"
                                                    "at 9 tap @playBtn\n"
                                                    "at 13.5 tap @btns/4\n"
                                                    "at 19.8 wait-for @cheese\n"
                                                    "at 20 tap @pizzaMaking/next\n"
                                                    "at 26 tap @=next.png\n"
                                                    "at 32 tap @=next.png\n"
                                                    "at 38 tap @=next.png\n"
                                                    "at 40 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlayScenePizza", "GamePlaySceneCupCake",
                                                     "GamePlaySceneMakingSegg", "GamePlaySceneIceCream",
                                                     "GamePlaySceneParty"},
                                                    {0},
                                                    {}},
                                           LeaveRow{"HomeStoresFive",
                                                    std::string(kToCupcake) + "at 21 tap @=home.png\nat 23 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlaySceneCupCake", "GamePlaySceneSelection"},
                                                    {0, 5},
                                                    {}}),
                         RowName());

}  // namespace
