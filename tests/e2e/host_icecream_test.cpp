// The host end to end through the ice-cream activity: the committed
// playthrough, cones chosen twice, the handle before the cone is in place,
// decorations during a flight, home and next.
#include <gtest/gtest.h>
#include <jansson.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e/ActivityRows.h"
#include "e2e/HostRun.h"
#include "support/TestEnv.h"

namespace {

using namespace tt::test::e2e;

// Each script piece ends with a newline, so that pieces and further lines can be joined as they
// are. Times count from the start of the run, not from the start of a piece.
const char* kToIceCream =
    "at 8 wait-for @playBtn\n"
    "at 9 tap @playBtn\n"
    "at 13.5 tap @btns/7\n";

// Fruits cut and the machine filled: the cones arrive at about 52 s.
const char* kToCones =
    "at 20 tap @fruit1\n"
    "at 21.5 tap @knife\n"
    "at 25.3 tap @fruit2\n"
    "at 26.8 tap @knife\n"
    "at 31 tap @fruit3\n"
    "at 32.5 tap @knife\n"
    "at 36.6 tap @fruit4\n"
    "at 38.1 tap @knife\n"
    "at 44.5 tap @f1\n"
    "at 46.9 tap @f2\n"
    "at 49.3 tap @f3\n";

// The committed playthrough's own steps on the trace.
void playthroughSteps(const HostRun& r) {
    // The order of the activity: four fruits cut, three loads into the machine, cone, ice cream,
    // freezer, decorations, tick, reward. The knife sound is named only twice here, and the count
    // of five further down covers the other cuts.
    const std::vector<HostRun::Step> steps = {
        {"sound", "file", "sounds/iceCream/speaking/start.mp3"},
        {"animation", "name", "carAni"},
        {"animation", "name", "curtainAni"},
        {"animation", "name", "itemsCome"},
        {"animation", "name", "fruitsAni1"},
        {"animation", "name", "fruitMove1"},
        {"sound", "file", "sounds/iceCream/decoration-apply.mp3"},
        {"animation", "name", "knifeAni1"},
        {"animation", "name", "cut1"},
        {"sound", "file", "sounds/pizza/knife-sound.mp3"},
        {"sound", "file", "sounds/completion.mp3"},
        {"animation", "name", "fruitsAni2"},
        {"animation", "name", "fruitMove2"},
        {"sound", "file", "sounds/pizza/knife-sound.mp3"},
        {"animation", "name", "knifeAni2"},
        {"animation", "name", "cut2"},
        {"animation", "name", "fruitsAni3"},
        {"animation", "name", "fruitMove3"},
        {"animation", "name", "cut3"},
        {"animation", "name", "fruitsAni4"},
        {"animation", "name", "fruitMove4"},
        {"animation", "name", "cut4"},
        {"animation", "name", "machineCome"},
        {"animation", "name", "fAni1"},
        {"sound", "file", "sounds/iceCream/speaking/put-fruits-in-machine.mp3"},
        {"animation", "name", "fMove1"},
        {"animation", "name", "fAni2"},
        {"animation", "name", "fMove2"},
        {"animation", "name", "fAni3"},
        {"animation", "name", "fMove3"},
        {"animation", "name", "conesCome"},
        {"animation", "name", "handMove"},
        {"sound", "file", "sounds/iceCream/select-design.mp3"},
        {"animation", "name", "conesOut"},
        {"sound", "file", "sounds/pizza/ice-cream-ball-down.mp3"},
        {"animation", "name", "iceCreamFall"},
        {"sound", "file", "sounds/iceCream/while-pressed-button.mp3"},
        {"animation", "name", "freezerCome"},
        {"sound", "file", "sounds/iceCream/speaking/put-in-freezer.mp3"},
        {"animation", "name", "freezerOn"},
        {"sound", "file", "sounds/iceCream/fridge-sound.mp3"},
        {"animation", "name", "freezDone"},
        {"animation", "name", "btnsCome"},
        {"animation", "name", "gridCome1"},
        {"animation", "name", "gridCome2"},
        {"animation", "name", "gridCome3"},
        {"animation", "name", "gridCome4"},
        {"animation", "name", "tickPress"},
        {"sound", "file", "sounds/star-particles-2.mp3"},
        {"popup", "class", "LevelUp"},
        {"animation", "name", "ToyRewardGiven"},
    };
    // The knife sound is the pizza activity's; a run traces only sounds it finds.
    const bool knife = std::ifstream(tt::test::assetsDir() + "/sounds/pizza/knife-sound.mp3").good();
    // The search starts at the activity's own scene event, so nothing traced on the title or the
    // map can stand in for a step.
    long at = r.find(0, "scene", "class", "GamePlaySceneIceCream");
    ASSERT_GE(at, 0);
    // Without the knife sound's file its two steps are dropped and the rest of the order is still
    // checked. Left in, they could not be found and the whole order would fail.
    std::vector<HostRun::Step> expected;
    for (const auto& w : steps)
        if (knife || w.value != "sounds/pizza/knife-sound.mp3") expected.push_back(w);
    ASSERT_TRUE(r.inOrder(at, expected));
    // The knife sounds for the four cuts and the second fruit only.
    if (knife) {
        // Four cuts and the second fruit make 4 + 1 = 5.
        EXPECT_EQ(r.count("sound", "file", "sounds/pizza/knife-sound.mp3"), 5u);
    }
    // Each decoration closed the touch gate for its flight and opened it on landing.
    size_t closes = 0;
    // Only the stretch between 70 and 79 s counts, which leaves out gate changes from the earlier
    // steps. Opening stores true and is not counted, so the four grids' decorations give four
    // closes.
    for (auto* j : r.events("store", "key", "touchState"))
        closes += HostRun::t(j) > 70 && HostRun::t(j) < 79 && !json_is_true(json_object_get(j, "value"));
    EXPECT_EQ(closes, 4u);
}

// The stored values are the title's 0, then 7 on the way back to the map.
INSTANTIATE_TEST_SUITE_P(IceCream, Playthrough,
                         ::testing::Values(PlaythroughRow{
                             "FromTheMapToHome",
                             "icecream_playthrough.txt",
                             7,
                             {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection", "GamePlaySceneIceCream",
                              "GamePlaySceneSelection"},
                             {0, 7},
                             {"i7-01-fruits.png", "i7-04-cones.png", "i7-08-decorated.png", "i7-09-reward.png"},
                             playthroughSteps}),
                         RowName());

// Checks two races around the cones: a second choice 0.1 s after the first, and a handle tapped
// before the cone has arrived. Only the last cone chosen may be filled, and only once.
TEST(HostIceCream, SecondConeWinsAndTheHandleWaitsForTheCone) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    // The first piece is made a std::string because two plain character pointers cannot be added.
    // The quoted lines after kToCones are joined by the compiler, so comments can stand between
    // them.
    runHost(r, dir, std::string(kToIceCream) + kToCones +
                        "at 53.5 tap @cone1\n"
                        // still reachable while they leave: the second choice wins
                        "at 53.6 tap @cone4\n"
                        // too early: the cone is still on its way, the handle is not ready
                        "at 54 tap @handle1\n"
                        "at 55.5 tap @handle1\n"
                        "at 58 expect @cone/cream4 visible\n"
                        "at 58 expect @cone/cream1 hidden\n"
                        // a tap on the cone itself does nothing; it tells where the cone is
                        "at 58.1 tap @cone\n"
                        "at 58.5 quit\n",
            "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    // Both choices are heard, so the first cone was accepted and then replaced by the second, not
    // passed over.
    EXPECT_EQ(r.count("sound", "file", "sounds/iceCream/select-design.mp3"), 2u);
    auto falls = r.events("animation", "name", "iceCreamFall");
    // Two taps on the handle, one fall. The size check is fatal because the next line reads the
    // first element.
    ASSERT_EQ(falls.size(), 1u);
    // The tap at 54 s must not be the one that worked. The bound lies just under the second tap at
    // 55.5 s, leaving 0.1 s of slack.
    EXPECT_GE(HostRun::t(falls[0]), 55.4);
    // The cone came to rest under the nozzle.
    auto res = r.events("resolve", "ref", "@cone");
    // The tap at 58.1 s is the script's one use of plain "@cone", and resolving it puts the cone's
    // position on the trace. By then the cone has long stopped moving.
    ASSERT_FALSE(res.empty());
    EXPECT_NEAR(json_number_value(json_object_get(res[0], "x")), 238.25, 0.5);
}

// Plays up to the decorations, sends one off and, while it flies, taps another. The touch gate
// should swallow the second tap, and the tick should stay hidden until the first has landed.
TEST(HostIceCream, DecorationsDuringAFlightAreIgnoredAndTheTickWaits) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    // The flight starts with the tap at 71.2 s. The second decoration is tapped at 71.4 s and the
    // tick is looked for at 71.5 s, both before the landing; by 72.2 s the tick has to be there.
    // Moving the first tap means moving these times with it.
    runHost(r, dir, std::string(kToIceCream) + kToCones +
                        "at 53.5 tap @cone2\n"
                        "at 55 tap @handle1\n"
                        "at 60.5 tap @freezer\n"
                        "at 66 tap @freezer\n"
                        "at 70.5 tap @btn3\n"
                        "at 71.2 tap @dec31\n"
                        // during the flight: another decoration and the tick do nothing
                        "at 71.4 tap @dec36\n"
                        "at 71.5 expect @tickBtn hidden\n"
                        "at 72.2 expect @tickBtn visible\n"
                        "at 72.3 quit\n",
            "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    // One flight: one landing done step in the decoration phase.
    size_t landings = 0;
    // The same sound also marks steps finished earlier, such as a cut fruit, so only those after
    // 71 s count. That bound lies just before the decoration is tapped at 71.2 s.
    for (auto* j : r.events("sound", "file", "sounds/completion.mp3")) landings += HostRun::t(j) > 71;
    EXPECT_EQ(landings, 1u);
    // The script only looks at the tick and does not tap it, so its press must not play.
    EXPECT_EQ(r.count("animation", "name", "tickPress"), 0u);
}

// Both rows leave 1 s after the first fruit is tapped, before the knife has been used, so leaving
// must work in the middle of a step. Home adds a stored 7 to the title's 0 and returns to the map;
// next stores nothing more and goes straight on to the party. The empty last braces ask for no
// event counts, and with no seed given the row's default applies.
INSTANTIATE_TEST_SUITE_P(IceCream, LeaveByButton,
                         ::testing::Values(LeaveRow{"HomeStoresSeven",
                                                    std::string(kToIceCream) +
                                                        "at 20 tap @fruit1\nat 21 tap @home\nat 23 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlaySceneIceCream", "GamePlaySceneSelection"},
                                                    {0, 7},
                                                    {}},
                                           LeaveRow{"NextGoesToTheParty",
                                                    std::string(kToIceCream) +
                                                        "at 20 tap @fruit1\nat 21 tap @next\nat 23 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlaySceneIceCream", "GamePlaySceneParty"},
                                                    {0},
                                                    {}}),
                         RowName());

}  // namespace
