// The dish washing end to end through the host: the committed playthrough
// from the map to the reward popup, and the washing line's edge cases.
#include <gtest/gtest.h>
#include <jansson.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "e2e/ActivityRows.h"
#include "e2e/HostRun.h"
#include "support/TestEnv.h"

namespace {

using namespace tt::test::e2e;

const std::string kVoice = "sounds/vemo/washingDishes/speaking/";
const std::string kSfx = "sounds/vemo/washingDishes/";

// Title, map, button 9; the sponge is ready from about 20 s.
const char* kToDishWash =
    "at 8 wait-for @playBtn\n"
    "at 9 tap @playBtn\n"
    "at 13.5 tap @btns/9\n";

// The committed playthrough's own steps on the trace.
void playthroughSteps(const HostRun& r) {
    // Every dish's cycle, in order; dish 0 has no tap voice, dish 8 speaks when it is picked up.
    std::vector<HostRun::Step> steps = {
        {"sound", "file", kVoice + "start.mp3"},
        {"sound", "file", "sounds/vemo/item-come.mp3"},
        {"animation", "name", "itemsCome"},
        {"sound", "file", "sounds/vemo/item-come.mp3"},
    };
    for (int d = 0; d < 9; ++d) {
        steps.push_back({"animation", "name", "spongeAnim"});
        steps.push_back({"sound", "file", kVoice + "soap-on-dishes.mp3"});
        steps.push_back({"sound", "file", kSfx + "sponge.mp3"});
        steps.push_back({"animation", "name", "nullW"});
        steps.push_back({"sound", "file", kSfx + "shower.mp3"});
        if (d > 0) steps.push_back({"sound", "file", kVoice + "tab-open.mp3"});
        steps.push_back({"animation", "name", "towelCome"});
        steps.push_back({"animation", "name", "towelAnim"});
        steps.push_back({"sound", "file", "sounds/selection.mp3"});
        steps.push_back({"sound", "file", kSfx + "towel.mp3"});
        steps.push_back({"animation", "name", "indiToBasket"});
        steps.push_back({"sound", "file", d == 8 ? kVoice + "item-dragged.mp3" : kSfx + "item-dragged.mp3"});
        steps.push_back({"sound", "file", kSfx + "pick-plates.mp3"});
    }
    steps.push_back({"animation", "name", "rankCome"});
    steps.push_back({"sound", "file", kVoice + "placing-plates-on-ri8-position.mp3"});
    steps.push_back({"animation", "name", "indiToRank"});
    steps.push_back({"sound", "file", "sounds/star-particles-2.mp3"});
    steps.push_back({"animation", "name", "ToyRewardGiven"});
    long at = r.find(0, "scene", "class", "GamePlaySceneDishWash");
    ASSERT_GE(at, 0);
    ASSERT_TRUE(r.inOrder(at, steps));
    EXPECT_EQ(r.countWithin("sound", "file", kVoice + "tab-open.mp3"), 8u);
    EXPECT_EQ(r.countWithin("sound", "file", kSfx + "item-dragged.mp3"), 8u);
    EXPECT_EQ(r.countWithin("sound", "file", kVoice + "item-dragged.mp3"), 1u);
    // 250 counted scrubs and 252 counted wipes per dish: the sound on every 30th, 8 per dish.
    EXPECT_EQ(r.countWithin("sound", "file", kSfx + "sponge.mp3"), 72u);
    EXPECT_EQ(r.countWithin("sound", "file", kSfx + "towel.mp3"), 72u);
    EXPECT_EQ(r.countWithin("animation", "name", "indiToRank"), 9u);

    // One of the five rack voices per dish.
    size_t rackVoices = 0;
    const std::regex rackVoice(kVoice + "[0-4]\\.mp3");
    for (auto* j : r.events("sound"))
        if (std::regex_match(HostRun::str(j, "file"), rackVoice)) ++rackVoices;
    EXPECT_EQ(rackVoices, 9u);

    // The boy's idle cycle runs all along: his giggle comes every 13.3 s.
    size_t giggles = 0;
    for (auto* j : r.events("animation", "name", "ani4")) giggles += HostRun::str(j, "file") == "boyForPizza_0.csb";
    EXPECT_GT(giggles, 30u);

    EXPECT_EQ(r.count("log", "text", "The End <<endl"), 1u);
}

INSTANTIATE_TEST_SUITE_P(DishWash, Playthrough,
                         ::testing::Values(PlaythroughRow{
                             "FromTheMapToTheRewardAndHome",
                             "dishwash_playthrough.txt",
                             7,
                             {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection", "GamePlaySceneDishWash",
                              "GamePlaySceneSelection"},
                             {0, 9},
                             {"dw-02-first-dish.png", "dw-05-rinse.png", "dw-10-rack-full.png", "dw-11-reward.png"},
                             playthroughSteps}),
                         RowName());

TEST(HostDishWash, TapAndTowelWaitForTheirTurnAndAReleasedSpongeKeepsItsProgress) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir, std::string(kToDishWash) +
                        // the tap before the dish is soaped: nothing runs
                        "at 22 tap @nullRect\n"
                        // half a scrub, lift, the rest: the bubbles kept what they had
                        "at 23 rub @sponge @dishRect 130\n"
                        "at 28.5 expect @handPNul hidden\n"
                        "at 29.5 rub @sponge @dishRect 130\n"
                        "at 34.5 expect @handPNul visible\n"
                        "at 35 tap @nullRect\n"
                        // the towel is coming in but the rinse is not over: it cannot be taken yet
                        "at 39 tap @towel\n"
                        "at 39.8 tap @towel\n"
                        "at 40.5 expect @drops visible\n"
                        "at 41 quit\n",
           "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.countWithin("animation", "name", "nullW", 0, 34.9), 0u);
    EXPECT_EQ(r.countWithin("sound", "file", kSfx + "shower.mp3", 0, 34.9), 0u);
    EXPECT_EQ(r.countWithin("animation", "name", "nullW"), 1u);
    // One count over both strokes: 250 scrubs in all, not 250 after the lift.
    EXPECT_EQ(r.countWithin("sound", "file", kSfx + "sponge.mp3"), 8u);
    // The hint came back once after the lift.
    EXPECT_EQ(r.countWithin("animation", "name", "spongeAnim"), 2u);
    // Taking the towel clicks: not during the rinse, once it is over.
    EXPECT_EQ(r.countWithin("sound", "file", "sounds/selection.mp3", 38.5, 39.5), 0u);
    EXPECT_EQ(r.countWithin("sound", "file", "sounds/selection.mp3", 39.5, 41), 1u);
    EXPECT_EQ(r.countWithin("animation", "name", "towelAnim"), 2u);  // when ready, and again after the tap's release
}

// Dropped short of the basket: back to its rest point, and taken again from there.
INSTANTIATE_TEST_SUITE_P(
    DishWash, ReleasedOffTarget,
    ::testing::Values(ReleaseRow{
        "ADishReleasedOffTheBasket",
        std::string(kToDishWash) +
            "at 22 rub @sponge @dishRect 262\n"
            "at 31.5 tap @nullRect\n"
            "at 36.2 rub @towel @dishRect 262\n"
            "at 45.5 drag @dishRect 560 400 0.4\n"
            "at 47 expect @basket/dish0 hidden\n"
            "at 47.1 drag @beason/dish0 @basket 0.5\n"
            "at 48.5 expect @basket/dish0 visible\n"
            "at 51 quit\n",
        // The basin dish rests at (292.81, 81.78) in "beason", which
        // dishWash.lay puts at (127, 25): (419.81, 106.78) in the scene. Below
        // a 100-pixel banner the scene is 540 of 640 points high: y 90.10.
        {{"@beason/dish0", 1, 0, 419.81, 90.10}},
        {// when dry, and after the release
         {"animation", "name", "indiToBasket", 2},
         {"sound", "file", kSfx + "item-dragged.mp3", 2},
         {"sound", "file", kSfx + "pick-plates.mp3", 1},
         // the next dish comes and its sponge step opens
         {"animation", "name", "spongeAnim", 2}},
        nullptr}),
    RowName());

INSTANTIATE_TEST_SUITE_P(DishWash, LeaveByButton,
                         ::testing::Values(LeaveRow{"HomeStoresNine",
                                                    std::string(kToDishWash) + "at 24 tap @=home.png\nat 27 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlaySceneDishWash", "GamePlaySceneSelection"},
                                                    {0, 9},
                                                    {}},
                                           LeaveRow{"NextLeavesForTheLastActivity",
                                                    std::string(kToDishWash) + "at 24 tap @=next.png\nat 27 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlaySceneDishWash", "GamePlaySceneSleep"},
                                                    {0},
                                                    {}}),
                         RowName());

TEST(HostDishWash, ScrubbingAwayFromTheDishCountsNothing) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir, std::string(kToDishWash) +
                        // 300 strokes over the wall, far from "dishRect"
                        "at 22 rub @sponge 700 520 300\n"
                        "at 33 expect @handPNul hidden\n"
                        // then a full scrub over the dish still needs its 251 moves
                        "at 33.5 rub @sponge @dishRect 240\n"
                        "at 42.5 expect @handPNul hidden\n"
                        "at 43 rub @sponge @dishRect 30\n"
                        "at 45 expect @handPNul visible\n"
                        "at 45.5 quit\n",
           "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.countWithin("sound", "file", kSfx + "sponge.mp3", 0, 33.5), 0u);
    EXPECT_EQ(r.countWithin("sound", "file", kSfx + "sponge.mp3"), 8u);
}

}  // namespace
