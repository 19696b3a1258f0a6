// The party activity end to end through the host: the committed playthrough
// on the trace, and the steps that must happen one at a time (music buttons,
// table items, eating order), a released item, and the home and next buttons.
#include <gtest/gtest.h>
#include <jansson.h>

#include <string>
#include <vector>

#include "e2e/ActivityRows.h"
#include "e2e/HostRun.h"
#include "support/TestEnv.h"

namespace {

using namespace tt::test::e2e;

// Title, map, the party; its buttons are in by 20 s.
const char* kToParty =
    "at 8 wait-for @playBtn\n"
    "at 9 tap @playBtn\n"
    "at 13.5 tap @btns/8\n";

// One decoration, the tick, the four music buttons: item 1 is ready at about 47 s.
const char* kToTable =
    "at 20.5 tap @btn2\n"
    "at 21.5 tap @party/dec24\n"
    "at 23 tap @tickBtn\n"
    "at 27 tap @dummyB1\n"
    "at 29.5 tap @dummyB2\n"
    "at 32 tap @dummyB3\n"
    "at 34.5 tap @dummyB4\n";

// The eight items onto the table, from 40 s; eating step 1 is ready at about 55 s.
std::string layTable(double from) {
    std::string s;
    for (int k = 1; k <= 8; ++k)
        s += "at " + std::to_string(from + 2 * (k - 1)) + " drag @item" + std::to_string(k) + " @tableDummy 0.5\n";
    return s;
}

// The committed playthrough's own steps on the trace.
void playthroughSteps(const HostRun& r) {
    long at = r.find(0, "scene", "class", "GamePlaySceneParty");
    ASSERT_GE(at, 0);
    std::vector<HostRun::Step> steps = {
        {"sound", "file", "sounds/party/speaking/start.mp3"},
        {"animation", "name", "fly"},
        {"animation", "name", "ani"},
        {"animation", "name", "btnscome"},
        {"animation", "name", "gridCome1"},
        {"sound", "file", "sounds/completion.mp3"},
        {"animation", "name", "gridCome2"},
        {"animation", "name", "gridCome3"},
        {"animation", "name", "gridCome4"},
        {"animation", "name", "tickPress"},
        {"animation", "name", "mucicPlayeCome"},
    };
    for (int m = 1; m <= 4; ++m) steps.push_back({"animation", "name", "BtnPress" + std::to_string(m)});
    steps.push_back({"animation", "name", "MuscicDone"});
    steps.push_back({"music", "file", "sounds/party/party-music-turn-on.mp3"});
    steps.push_back({"animation", "name", "tableCome"});
    for (int k = 1; k <= 8; ++k) {
        steps.push_back({"animation", "name", "itemAni" + std::to_string(k)});
        steps.push_back({"animation", "name", "indication13"});
        steps.push_back({"animation", "name", "itemMove" + std::to_string(k)});
        steps.push_back({"sound", "file", "sounds/party/item-dragged.mp3"});
    }
    // Who eats at each step, and the line they say.
    const struct {
        const char* eater;
        int line;
    } eats[8] = {{"boy", 1}, {"girl1", 2}, {"girl2", 3}, {"girl1", 4}, {"boy", 5}, {"girl2", 1}, {"girl1", 3}, {"boy", 2}};
    for (int e = 1; e <= 8; ++e) {
        steps.push_back({"animation", "name", "foodAni" + std::to_string(e)});
        steps.push_back({"animation", "name", "eat" + std::to_string(e)});
        const HostRun::Step bite{"animation", "node", eats[e - 1].eater};
        const HostRun::Step line{"sound", "file", "sounds/party/speaking/" + std::to_string(eats[e - 1].line) + ".mp3"};
        // Step 4 speaks before the bite starts.
        steps.push_back(e == 4 ? line : bite);
        steps.push_back(e == 4 ? bite : line);
        steps.push_back({"sound", "file", "sounds/completion.mp3"});
    }
    steps.push_back({"sound", "file", "sounds/star-particles-2.mp3"});
    steps.push_back({"animation", "name", "ToyRewardGiven"});
    steps.push_back({"sound", "file", "sounds/congradulation.mp3"});
    ASSERT_TRUE(r.inOrder(at, steps));
    // Each eating step: the bite is the named child's "eat", then "breathing" on the same child.
    for (int e = 1; e <= 8; ++e) {
        long tap = r.find(0, "animation", "name", "eat" + std::to_string(e));
        ASSERT_GE(tap, 0);
        long bite = r.find(tap + 1, "animation", "name", "eat");
        ASSERT_GE(bite, 0);
        EXPECT_EQ(HostRun::str(r.trace[bite], "node"), eats[e - 1].eater) << "step " << e;
        EXPECT_NEAR(HostRun::t(r.trace[bite]) - HostRun::t(r.trace[tap]), 0.5, 0.05) << "step " << e;
    }
}

INSTANTIATE_TEST_SUITE_P(Party, Playthrough,
                         ::testing::Values(PlaythroughRow{
                             "FromTheMapToHome",
                             "party_playthrough.txt",
                             7,
                             {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection", "GamePlaySceneParty",
                              "GamePlaySceneSelection"},
                             // 0 on the title, 8 from the popup's home button
                             {0, 8},
                             {"p-03-decorated.png", "p-06-food.png", "p-08-reward.png"},
                             playthroughSteps}),
                         RowName());

TEST(HostParty, StepsAnswerOnlyInTheirTurn) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir,
            std::string(kToParty) +
                // the tick is hidden until a decoration is chosen
                "at 20 expect @tickBtn hidden\n" + kToTable +
                // music button 3 before its turn, and again while 1 is pending
                "at 26.5 tap @dummyB3\n"
                "at 28 tap @dummyB3\n" +
                layTable(40) +
                // eating step 2's node before step 1, then step 2 too soon after step 1
                "at 55.5 tap @item7\n"
                "at 56 tap @item8\n"
                "at 58 tap @item7\n"
                "at 61.5 tap @item7\n"
                "at 67 quit\n",
            "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(r.events("animation", "name", "BtnPress" + std::to_string(m)).size(), 1u) << m;
    EXPECT_EQ(r.events("music", "file", "sounds/party/party-music-turn-on.mp3").empty(), false);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(r.events("animation", "name", "itemMove" + std::to_string(k)).size(), 1u) << k;
    auto eat1 = r.events("animation", "name", "eat1");
    auto eat2 = r.events("animation", "name", "eat2");
    ASSERT_EQ(eat1.size(), 1u);
    ASSERT_EQ(eat2.size(), 1u);
    EXPECT_GT(HostRun::t(eat2[0]), 61.4);  // only the tap after step 1 had finished
    EXPECT_TRUE(r.events("animation", "name", "eat3").empty());
}

// After the tick the room can be decorated again: a re-tick before music
// button 1 plays the tick sequence again; once the music has begun it plays
// only its press and expression. A double tick and a choice during the tick
// sequence do nothing.
TEST(HostParty, RedecoratingAfterTheTickAndTickingAgain) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir,
            std::string(kToParty) +
                "at 20.5 tap @btn2\n"
                "at 21.5 tap @party/dec24\n"
                "at 23 tap @tickBtn\n"
                "at 23.1 tap @tickBtn\n"  // the tick is gone
                "at 23.5 tap @btn3\n"     // during the tick sequence: nothing answers
                "at 24 tap @party/dec35\n"
                "at 27 tap @btn1\n"
                "at 28 tap @party/dec2\n"
                "at 29 tap @tickBtn\n"    // again before music button 1: the whole sequence
                "at 32.5 tap @dummyB1\n"
                "at 35 tap @btn4\n"
                "at 36 tap @party/dec41\n"
                "at 37 tap @tickBtn\n"    // after music button 1: press and expression only
                "at 38.5 tap @dummyB1\n"  // not ready again
                "at 39 tap @dummyB2\n"
                "at 42 quit\n",
            "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    auto ticks = r.events("animation", "name", "tickPress");
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_NEAR(HostRun::t(ticks[0]), 23, 0.1);
    EXPECT_NEAR(HostRun::t(ticks[1]), 29, 0.1);
    EXPECT_NEAR(HostRun::t(ticks[2]), 37, 0.1);
    EXPECT_EQ(r.countWithin("animation", "name", "gridCome3", 23, 27), 0u) << "no choice during the tick sequence";
    EXPECT_EQ(r.count("animation", "name", "gridCome1"), 1u);
    EXPECT_EQ(r.count("animation", "name", "gridCome4"), 1u);
    // The player comes for the first two ticks only; button 1 answers once.
    auto players = r.events("animation", "name", "mucicPlayeCome");
    ASSERT_EQ(players.size(), 2u);
    EXPECT_NEAR(HostRun::t(players[1]) - HostRun::t(ticks[1]), 2, 0.1);
    EXPECT_EQ(r.count("animation", "name", "BtnPress1"), 1u);
    EXPECT_EQ(r.count("animation", "name", "BtnPress2"), 1u);
    // The third tick: its press, then a done step and an expression 1 s on.
    const double third = HostRun::t(ticks[2]);
    EXPECT_EQ(r.countWithin("sound", "file", "sounds/completion.mp3", third + 0.9, third + 1.1), 1u);
    EXPECT_EQ(r.countWithin("animation", "name", "mucicPlayeCome", third, 1e9), 0u);
}

// Once the table comes, the decorating is over: its grids would replace the
// table's hints on the one timeline.
TEST(HostParty, DecoratingEndsWhenTheTableComes) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir, std::string(kToParty) + kToTable + "at 40 tap @btn1\nat 41 quit\n", "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.count("animation", "name", "tableCome"), 1u);
    EXPECT_EQ(r.count("animation", "name", "gridCome1"), 0u);
}

// A choice before the last music button shows the tick again; once that
// button is pressed the tick is over too: a tap on it as the table comes in
// would replace "tableCome" on the one timeline and leave the table away.
TEST(HostParty, ATickShownBeforeTheLastMusicButtonNeverCutsTheTableOff) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir,
            std::string(kToParty) +
                "at 20.5 tap @btn2\n"
                "at 21.5 tap @party/dec24\n"
                "at 23 tap @tickBtn\n"
                "at 27 tap @dummyB1\n"
                "at 29.5 tap @dummyB2\n"
                "at 32 tap @dummyB3\n"
                "at 34.05 tap @btn1\n"
                "at 35 tap @party/dec2\n"
                "at 36 tap @dummyB4\n"
                "at 39.6 tap @tickBtn\n"
                "at 39.7 tap @tickBtn\n"
                "at 40.5 tap @tickBtn\n"
                "at 42 quit\n",
            "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    auto table = r.events("animation", "name", "tableCome");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(r.countWithin("animation", "name", "tickPress", HostRun::t(table[0]) - 1.6), 0u);
    EXPECT_EQ(r.count("animation", "name", "tickPress"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Party, ReleasedOffTarget,
                         ::testing::Values(ReleaseRow{"ItemReleasedOffTheTable",
                                                      std::string(kToParty) + kToTable +
                                                          "at 40 drag @item1 60 520 0.4\n"
                                                          "at 41.5 drag @item1 @tableDummy 0.5\n"
                                                          "at 44 quit\n",
                                                      // the second drag found item 1 at its home point, (140, 124)
                                                      {{"@item1", 2, 1, 140.0}},
                                                      {{"animation", "name", "itemMove1", 1},
                                                       // on arrival and after the release
                                                       {"animation", "name", "itemAni1", 2},
                                                       {"animation", "name", "itemAni2", 1}},
                                                      nullptr}),
                         RowName());

// The next button skips the popup: no reward on the way out.
INSTANTIATE_TEST_SUITE_P(Party, LeaveByButton,
                         ::testing::Values(LeaveRow{"HomeStoresEight",
                                                    std::string(kToParty) + "at 21 tap @home\nat 23 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlaySceneParty", "GamePlaySceneSelection"},
                                                    {0, 8},
                                                    {{"animation", "name", "ToyRewardGiven", 0}}},
                                           LeaveRow{"NextSkipsThePopup",
                                                    std::string(kToParty) + "at 21 tap @next\nat 23 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlaySceneParty", "GamePlaySceneDishWash"},
                                                    {0},
                                                    {{"animation", "name", "ToyRewardGiven", 0}}}),
                         RowName());

}  // namespace
