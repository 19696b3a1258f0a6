// The host end to end through the dress-up stage: the committed playthrough
// (a few clothes for each child, then the next button), and leaving by home.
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
    long at = r.find(0, "scene", "class", "GamePlaySceneDressUp1");
    ASSERT_GE(at, 0);
    // One choice for each item: the tap sound, the reaction of the child in front.
    const std::vector<HostRun::Step> steps = {
        {"sound", "file", "sounds/dressUp/speaking/start.mp3"},
        {"animation", "name", "breathing"},
        {"animation", "name", "curtainAni"},
        {"animation", "name", "btnCome"},
        {"animation", "name", "moveIn"},           // girl 2's categories
        {"animation", "name", "animation2"},       // they answer 2.66 s later
        {"sound", "file", "sounds/dress-up/selection.mp3"},
        {"animation", "name", "ani3"},             // girl 2 in a new shirt
        {"sound", "file", "sounds/dress-up/selection.mp3"},
        {"animation", "name", "ani1"},             // gloves
        {"sound", "file", "sounds/dress-up/selection.mp3"},
        {"animation", "name", "ani2"},             // cap
        {"animation", "name", "moveIn"},           // girl 1
        {"sound", "file", "sounds/dress-up/selection.mp3"},
        {"animation", "name", "ani3"},             // shoes
        {"sound", "file", "sounds/dress-up/selection.mp3"},
        {"animation", "name", "ani1"},             // shirt
        {"animation", "name", "moveIn"},           // the boy
        {"sound", "file", "sounds/dress-up/selection.mp3"},
        {"animation", "name", "ani2"},             // glasses
        {"sound", "file", "sounds/dress-up/selection.mp3"},
        {"animation", "name", "ani3"},             // shirt
        {"scene", "class", "GamePlaySceneShopping"},
    };
    ASSERT_TRUE(r.inOrder(at, steps));
    // The reactions ran on the child in front: girl 2 ("girl3"), girl 1, the boy.
    std::vector<std::string> reacting;
    for (auto* j : r.events("animation")) {
        const std::string name = HostRun::str(j, "name");
        const bool stage = HostRun::str(j, "file").find("ForDressUp_0.csb") != std::string::npos;
        if (stage && (name == "ani1" || name == "ani2" || name == "ani3")) reacting.push_back(HostRun::str(j, "node"));
    }
    EXPECT_EQ(reacting, (std::vector<std::string>{"girl3", "girl3", "girl3", "girl1", "girl1", "boy", "boy"}));
    // Every arrival: one line of the child and one jingle.
    int lines = 0, jingles = 0;
    for (auto* j : r.events("sound")) {
        const std::string f = HostRun::str(j, "file");
        lines += f.rfind("dressUp/speaking/", 0) == 0;
        jingles += f.rfind("dressUp/", 0) == 0 && f.rfind("dressUp/speaking/", 0) != 0;
    }
    EXPECT_EQ(lines, 7);
    EXPECT_EQ(jingles, 7);
}

INSTANTIATE_TEST_SUITE_P(DressUp, Playthrough,
                         ::testing::Values(PlaythroughRow{
                             "DressesTheChildrenAndLeavesByNext",
                             "dressup_playthrough.txt",
                             kSeed,
                             {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection", "GamePlaySceneDressUp1",
                              "GamePlaySceneShopping"},
                             // the next button stores nothing: only the title's 0
                             {0},
                             {"d01-stage.png", "d05-page2.png", "d08-boy.png"},
                             playthroughSteps}),
                         RowName());

// A tap where the grid's first slot would be does nothing while it is
// closed; then home goes back to the map and the map points at activity 2.
INSTANTIATE_TEST_SUITE_P(DressUp, LeaveByButton,
                         ::testing::Values(LeaveRow{"HomeStoresTwoAndAHiddenGridIgnoresItsPlace",
                                                    "at 8 wait-for @playBtn\n"
                                                    "at 9 tap @playBtn\n"
                                                    "at 13.5 tap @btns/2\n"
                                                    "at 19.8 wait-for @dressUp/btn0\n"
                                                    "at 21 tap 894 376\n"
                                                    "at 21.5 expect @itemsGrid hidden\n"
                                                    "at 22 tap @=home.png\n"
                                                    "at 25 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlaySceneDressUp1", "GamePlaySceneSelection"},
                                                    {0, 2},
                                                    {{"sound", "file", "sounds/dress-up/selection.mp3", 0}},
                                                    kSeed}),
                         RowName());

}  // namespace
