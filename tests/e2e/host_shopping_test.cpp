// The host end to end through the shopping activity: the committed playthrough
// from the map to the reward popup and home.
#include <gtest/gtest.h>
#include <jansson.h>

#include <string>
#include <vector>

#include "e2e/ActivityRows.h"
#include "e2e/HostRun.h"
#include "support/TestEnv.h"

namespace {

using namespace tt::test::e2e;

// Seed 11 here, not the harness default of 7.
constexpr int kSeed = 11;

// The committed playthrough's own steps on the trace.
void playthroughSteps(const HostRun& r) {
    std::vector<HostRun::Step> steps = {
        {"sound", "file", "sounds/shopping/speaking/start.mp3"},
        {"animation", "name", "girlCome"},
        {"animation", "name", "indication3"},
    };
    // Ten items go into the basket. indication3 above belongs to the first, and after item k comes
    // the hint numbered k + 3: indication4 after item 1, up to indication12 after item 9. Nothing
    // is left to point at after the tenth, so it has no hint and the table comes next.
    for (int k = 1; k <= 10; ++k) {
        steps.push_back({"animation", "name", "itemMove" + std::to_string(k)});
        steps.push_back({"sound", "file", "sounds/shopping/item-dragged-in-basket.mp3"});
        if (k < 10) steps.push_back({"animation", "name", "indication" + std::to_string(k + 3)});
    }
    steps.push_back({"animation", "name", "tableCome"});
    // Ten scans, one for each item in the basket. Unlike itemMove, these animations keep the same
    // name every time, so the index only repeats the group.
    for (int i = 1; i <= 10; ++i) {
        steps.push_back({"animation", "name", "itemCome1"});
        steps.push_back({"animation", "name", "scan1"});
        steps.push_back({"sound", "file", "sounds/shopping/press-button.mp3"});
        steps.push_back({"animation", "name", "fruitMove1"});
        steps.push_back({"sound", "file", "sounds/shopping/item-come.mp3"});
    }
    steps.push_back({"animation", "name", "slipComeOut"});
    steps.push_back({"animation", "name", "moneyScreenCome"});
    // Four pieces of money, each with its own numbered animations. The drop sound comes before the
    // matching moneyMove, so the order of these three lines matters.
    for (int j = 1; j <= 4; ++j) {
        steps.push_back({"animation", "name", "moneyAni" + std::to_string(j)});
        steps.push_back({"sound", "file", "sounds/sleep/drop-item-in-bin.mp3"});
        steps.push_back({"animation", "name", "moneyMove" + std::to_string(j)});
    }
    steps.push_back({"sound", "file", "sounds/star-particles-2.mp3"});
    steps.push_back({"animation", "name", "ToyRewardGiven"});
    steps.push_back({"scene", "class", "GamePlaySceneSelection"});

    // The search starts where the shopping scene opens, which keeps the title and the map out of
    // the match. The assertion stops the check if the scene never opened, since there would be no
    // valid index to start from.
    long at = r.find(0, "scene", "class", "GamePlaySceneShopping");
    ASSERT_GE(at, 0);
    ASSERT_TRUE(r.inOrder(at, steps));
    // The payment machine counted every item: the last digit shown is 10.
    // (Each scan is one press sound; the popup opened once.)
    int presses = 0;
    // Counts presses over the whole trace, adding 1 for each match. The ordered steps show that
    // the ten scans happened; the exact count also fails if there was an eleventh.
    for (auto* j : r.events("sound")) presses += HostRun::str(j, "file") == "sounds/shopping/press-button.mp3";
    EXPECT_EQ(presses, 10);
}

// Runs the committed script with this file's seed. The map appears twice in the scene list, once
// on the way in and once after the reward, so a run that ends on the popup does not pass.
INSTANTIATE_TEST_SUITE_P(Shopping, Playthrough,
                         ::testing::Values(PlaythroughRow{
                             "FromTheMapToTheRewardAndHome",
                             "shopping_playthrough.txt",
                             kSeed,
                             {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection", "GamePlaySceneShopping",
                              "GamePlaySceneSelection"},
                             // 0 on the title, then 3 from the popup's home button
                             {0, 3},
                             {"s01-shelves.png", "s04-scanned.png", "s06-coin.png", "s07-reward.png"},
                             playthroughSteps}),
                         RowName());

// Title, map, the shopping; its shelves are in by 20 s.
const char* kToShopping =
    "at 8 wait-for @playBtn\n"
    "at 9 tap @playBtn\n"
    "at 13.5 tap @btns/3\n";

// Both rows share the way in and leave at 21 s, a second after the shelves are in place, without
// finishing the activity. Home adds a 3 to the stored values, while next goes straight to the
// pizza scene and leaves only the title's 0. The empty list means no extra trace events are
// counted, and the seed is passed explicitly because it differs from the default.
INSTANTIATE_TEST_SUITE_P(Shopping, LeaveByButton,
                         ::testing::Values(LeaveRow{"HomeStoresThree",
                                                    std::string(kToShopping) + "at 21 tap @=home.png\nat 23 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlaySceneShopping", "GamePlaySceneSelection"},
                                                    {0, 3},
                                                    {},
                                                    kSeed},
                                           LeaveRow{"NextGoesToThePizza",
                                                    std::string(kToShopping) + "at 21 tap @=next.png\nat 23 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlaySceneShopping", "GamePlayScenePizza"},
                                                    {0},
                                                    {},
                                                    kSeed}),
                         RowName());

}  // namespace
