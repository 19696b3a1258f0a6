// The host end to end through the spaghetti activity: the committed
// playthrough, the two drags released short, the garnish grid (paging, one
// choice per opening, sounds cut), done without garnish, home and next.
#include <gtest/gtest.h>
#include <jansson.h>

#include <string>
#include <vector>

#include "e2e/ActivityRows.h"
#include "e2e/HostRun.h"
#include "support/TestEnv.h"

namespace {

using namespace tt::test::e2e;

// Each test runs the host on a script of timed steps and then checks the trace the run left
// behind. Script times are absolute seconds, so kToSpaghetti comes first, kToDecoration may follow
// it, and a test's own steps must come later than the last one already in the string. The
// parameterised suites take such scripts and expectations as rows, with an optional check function
// for what a row cannot express, while the two plain tests call runHost themselves. Those two mix
// expect steps, which look at nodes during the run, with counts of trace events afterwards.
const char* kToSpaghetti =
    "at 8 wait-for @playBtn\n"
    "at 9 tap @playBtn\n"
    "at 13.5 tap @btns/6\n";

// Washing and boiling done, the meat stage run to its end: the decoration
// stage is open from about 107.5 s.
const char* kToDecoration =
    "at 21 tap @SeggwashingBg/item0\n"
    "at 25.5 tap @SeggwashingBg/item1\n"
    "at 30 drag @SeggwashingBg/item2 @SeggwashingBg/Bowal 0.6\n"
    "at 36.5 tap @SeggwashingBg/item3\n"
    "at 47 tap @boilingBg/boilitem0\n"
    "at 53 drag @boilingBg/boilitem1 @boilingBg/stovebowal 0.6\n"
    "at 57.5 tap @boilingBg/boilitem2\n"
    "at 67 tap @boilingBg/boilitem3\n"
    "at 76 tap @MeatingBoilBg/item0\n"
    "at 79 tap @MeatingBoilBg/item1\n"
    "at 84 tap @MeatingBoilBg/item2\n"
    "at 91 tap @MeatingBoilBg/item3\n"
    "at 94 tap @MeatingBoilBg/item4\n";

// The committed playthrough's own steps on the trace.
void playthroughSteps(const HostRun& r) {
    // Order matters here, and a name that returns stands for a later stage: SeggDropinBowal is
    // listed once for the washing bowl and once for the stove bowl, itemCome once for boiling and
    // once for the meat. The list is a selection, not the whole trace: DressUpselection.mp3 stands
    // here once although the count below demands four, and the garnish voices are left to their
    // own count.
    const std::vector<HostRun::Step> steps = {
        {"sound", "file", "sounds/vemoTelak/seggstarstrat.mp3"},
        {"animation", "name", "itemComing"},
        {"animation", "name", "itemAni0"},
        {"animation", "name", "ScissorWorking"},
        {"sound", "file", "sounds/vemoTelak/scissor.mp3"},
        {"animation", "name", "itemAni1"},
        {"animation", "name", "SeggOutFromPacket"},
        {"sound", "file", "sounds/vemoTelak/applysound1.mp3"},
        {"animation", "name", "itemAni2"},
        {"animation", "name", "Empty"},
        {"animation", "name", "SeggDropinBowal"},
        {"sound", "file", "sounds/vemoTelak/applysound3.mp3"},
        {"animation", "name", "SkinCome"},
        {"sound", "file", "sounds/vemoTelak/washspeggetiesstr.mp3"},
        {"animation", "name", "showerindi"},
        {"animation", "name", "WashingSegg"},
        {"sound", "file", "sounds/vemoTelak/tap.mp3"},
        {"animation", "name", "RemoveWashBowal"},
        {"animation", "name", "itemCome"},
        {"sound", "file", "sounds/vemoTelak/boilspeggetiesstr.mp3"},
        {"animation", "name", "WaterDropinBowal"},
        {"sound", "file", "sounds/vemoTelak/pouring-liquid.mp3"},
        {"animation", "name", "plateCome"},
        {"animation", "name", "Handind"},
        {"animation", "name", "Empty"},
        {"animation", "name", "SeggDropinBowal"},
        {"sound", "file", "sounds/vemoTelak/applysound2.mp3"},
        {"animation", "name", "Stoveindi"},
        {"animation", "name", "StoveRun"},
        {"sound", "file", "sounds/vemoTelak/boiled.mp3"},
        {"animation", "name", "SpoonCome"},
        {"animation", "name", "SpoonAni"},
        {"animation", "name", "SpoonWorking"},
        {"animation", "name", "Removeitem"},
        {"animation", "name", "itemCome"},
        {"sound", "file", "sounds/vemoTelak/chickenfrystr.mp3"},
        {"animation", "name", "MeatDropinBowal"},
        {"animation", "name", "saltDrop"},
        {"sound", "file", "sounds/vemoTelak/salt-pouring.mp3"},
        {"animation", "name", "BlackPaperDrop"},
        {"animation", "name", "Stoveindi"},
        {"animation", "name", "StoveRun"},
        {"animation", "name", "SpoonWorking"},
        {"sound", "file", "sounds/vemoTelak/fry-sound.mp3"},
        {"animation", "name", "BoilMeatMoveonPlate"},
        {"animation", "name", "Removeitem"},
        {"animation", "name", "ButtonCome"},
        {"animation", "name", "ButtonAni"},
        {"sound", "file", "sounds/DressUpselection.mp3"},
        {"animation", "name", "ButtonOut"},
        {"sound", "file", "sounds/star-particles-2.mp3"},
        {"popup", "class", "LevelUp"},
        {"animation", "name", "ToyRewardGiven"},
    };
    // Start matching at the activity's own scene event, so that sounds and animations from the
    // title and the map cannot satisfy a step.
    long at = r.find(0, "scene", "class", "GamePlaySceneMakingSegg");
    // A negative index means the scene was never entered, which leaves no place to start from. In
    // this void helper a failed ASSERT returns from the helper only; the code that called it
    // carries on.
    ASSERT_GE(at, 0);
    ASSERT_TRUE(r.inOrder(at, steps));
    // Four garnishes, one per category, each with its landing sound and voice.
    EXPECT_EQ(r.count("sound", "file", "sounds/DressUpselection.mp3"), 4u);
    // The voice file differs from garnish to garnish, so these are counted by folder instead of by
    // full name.
    size_t voices = 0;
    // With a start position of 0, rfind can match only at index 0, which makes it a "starts with"
    // test; the bool adds 1 or 0. The folder's spelling has to stay as the trace has it.
    for (auto* j : r.events("sound"))
        voices += HostRun::str(j, "file").rfind("sounds/vemoTelak/Deocration/", 0) == 0;
    EXPECT_EQ(voices, 4u);
}

// The map scene stands twice in the expected list: once on the way in and once after the reward
// popup's home button. The step times live in the named script, not here.
INSTANTIATE_TEST_SUITE_P(Spaghetti, Playthrough,
                         ::testing::Values(PlaythroughRow{
                             "FromTheMapToHome",
                             "spaghetti_playthrough.txt",
                             7,
                             {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection", "GamePlaySceneMakingSegg",
                              "GamePlaySceneSelection"},
                             // 0 from the title, then 6 from the reward popup's home button
                             {0, 6},
                             {"s6-01-wash.png", "s6-14-grid.png", "s6-15-garnished.png", "s6-16-reward.png"},
                             playthroughSteps}),
                         RowName());

// The boiling hint comes back 0.5 s after the short release (and not after the drop).
void boilingHintAfterTheRelease(const HostRun& r) {
    // The first hint belongs to the wait before the first drag. The second falls due at 53 + 0.4 +
    // 0.5 = 53.9 s, ahead of the next drag at 54.5 s, so moving that drag earlier could leave no
    // time for it.
    auto hints = r.events("animation", "name", "Handind");
    // Exactly two also rules out a third hint after the successful drop, and it guards the
    // hints[1] access below.
    ASSERT_EQ(hints.size(), 2u);
    // let go at 53.4 s (the drag from 53 s lasts 0.4 s), the hint 0.5 s later
    EXPECT_NEAR(HostRun::t(hints[1]), 53.9, 0.15);
}

// Released on the wall, far from the bowl, in both stages; picked up again at once.
INSTANTIATE_TEST_SUITE_P(Spaghetti, ReleasedOffTarget,
                         ::testing::Values(ReleaseRow{
                             "SpaghettiReleasedShortInBothStages",
                             std::string(kToSpaghetti) +
                                 "at 21 tap @SeggwashingBg/item0\n"
                                 "at 25.5 tap @SeggwashingBg/item1\n"
                                 "at 30 drag @SeggwashingBg/item2 600 560 0.4\n"
                                 "at 30.6 drag @SeggwashingBg/item2 @SeggwashingBg/Bowal 0.6\n"
                                 "at 36.5 tap @SeggwashingBg/item3\n"
                                 "at 47 tap @boilingBg/boilitem0\n"
                                 "at 53 drag @boilingBg/boilitem1 600 560 0.4\n"
                                 "at 54.5 drag @boilingBg/boilitem1 @boilingBg/stovebowal 0.6\n"
                                 "at 58 quit\n",
                             // the second drags started from the waiting places
                             {{"@SeggwashingBg/item2", 2, 1, 767.43}, {"@boilingBg/boilitem1", 2, 1, 726.01}},
                             {{"animation", "name", "SeggDropinBowal", 2},  // once per stage
                              {"animation", "name", "Empty", 4},            // each pick-up
                              {"animation", "name", "Stoveindi", 1}},
                             boilingHintAfterTheRelease}),
                         RowName());

// Items #0 and #3 serve as markers for page 0 and page 1, since just one of them is visible at a
// time. The repeated tap goes to plain coordinates because the garnish that stood there is hidden
// by then.
TEST(HostSpaghetti, GridPagesWrapAndEachOpeningGivesOneGarnish) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir, std::string(kToSpaghetti) + kToDecoration +
                        "at 102 expect @grid hidden\n"
                        "at 108 tap @DressupBg/btn0\n"
                        "at 108.2 expect @grid visible\n"
                        "at 108.2 expect @grid/#0 visible\n"
                        "at 108.2 expect @grid/#3 hidden\n"
                        // back from page 0 wraps to page 1
                        "at 108.5 tap @gridbtn2\n"
                        "at 108.7 expect @grid/#3 visible\n"
                        "at 108.7 expect @grid/#0 hidden\n"
                        // forward from page 1 wraps to page 0
                        "at 109 tap @gridbtn1\n"
                        "at 109.2 expect @grid/#0 visible\n"
                        "at 109.5 tap @grid/#1\n"
                        "at 109.7 expect @grid hidden\n"
                        // a second tap where the garnish was does nothing: the grid is closed
                        "at 110.5 tap 733.53 255.5\n"
                        "at 110.6 expect @Dressupitem0 visible\n"
                        "at 110.6 expect @Dressupitem1 hidden\n"
                        "at 111 quit\n",
            "--no-render");
    // Stop on a failed run, with its error text, before counting events in a trace that may be cut
    // short.
    ASSERT_EQ(r.status, 0) << r.err;
    // The script taps that spot twice, at 109.5 and 110.5 s; a second accepted tap would make this
    // 2.
    EXPECT_EQ(r.count("sound", "file", "sounds/DressUpselection.mp3"), 1u);
    size_t choices = 0;
    // The capital S and the slash matter: this prefix is a folder, and the comparison is
    // case-sensitive, so the landing sound DressUpselection.mp3 is not counted as a choice.
    for (auto* j : r.events("sound")) choices += HostRun::str(j, "file").rfind("sounds/DressUpSelection/", 0) == 0;
    EXPECT_EQ(choices, 1u);
    // Opening and each page turn stopped the effects (once per garnish shown).
    auto stops = r.events("sound-stop");
    int inGrid = 0;
    // The window takes in the opening at 108 s and the page turns at 108.5 and 109 s, and closes
    // before the choice at 109.5 s, whose own stops must not count.
    for (auto* j : stops) inGrid += HostRun::t(j) > 107.9 && HostRun::t(j) < 109.4;
    // Three showings of a page with three garnishes each: 3 * 3 = 9. Another page size or one more
    // page turn in the script changes this number.
    EXPECT_EQ(inGrid, 9);
}

// The decoration stage is open from about 107.5 s, so done is the first thing touched there. The
// second tap, at 108.5 s, comes when the button is already hidden and must not complete the
// activity again.
TEST(HostSpaghetti, DoneWithoutGarnishStillCompletes) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir, std::string(kToSpaghetti) + kToDecoration +
                        "at 108 tap @donebutton\n"
                        "at 108.3 expect @donebutton hidden\n"
                        "at 108.5 tap @donebutton\n"
                        "at 113 wait-for @levelUp/home\n"
                        "at 113.5 quit\n",
            "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    // One ButtonOut for two taps shows that only the first was answered.
    EXPECT_EQ(r.count("animation", "name", "ButtonOut"), 1u);
    auto popups = r.events("popup", "class", "LevelUp");
    // A second completion, started by the tap at 108.5 s, would add another popup near 112 s and
    // fail here. The check also keeps popups[0] valid.
    ASSERT_EQ(popups.size(), 1u);
    // the done button answers on the tap's second frame, 108.033 s; the popup comes 3.5 s later
    EXPECT_NEAR(HostRun::t(popups[0]), 111.533, 0.1);
    // The landing sound that the full playthrough has four times is absent, so the popup came
    // without any garnish being placed.
    EXPECT_EQ(r.count("sound", "file", "sounds/DressUpselection.mp3"), 0u);
}

// Both rows leave at 22 s, one second after the first item is tapped and long before washing is
// done. They differ in the button, the last scene and the stored values: home adds 6 to the
// title's 0, next leaves the 0 alone. Quitting at 24 s gives the new scene two seconds to appear
// in the trace.
INSTANTIATE_TEST_SUITE_P(Spaghetti, LeaveByButton,
                         ::testing::Values(LeaveRow{"HomeStoresSix",
                                                    std::string(kToSpaghetti) +
                                                        "at 21 tap @SeggwashingBg/item0\n"
                                                        "at 22 tap @=home.png\nat 24 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlaySceneMakingSegg", "GamePlaySceneSelection"},
                                                    {0, 6},
                                                    {}},
                                           LeaveRow{"NextGoesOnWithoutStoring",
                                                    std::string(kToSpaghetti) +
                                                        "at 21 tap @SeggwashingBg/item0\n"
                                                        "at 22 tap @=next.png\nat 24 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlaySceneMakingSegg", "GamePlaySceneIceCream"},
                                                    {0},
                                                    {}}),
                         RowName());

}  // namespace
