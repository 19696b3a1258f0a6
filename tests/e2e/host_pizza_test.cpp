// The host end to end through the pizza activity: the committed playthrough
// on the trace, taps that come too early, a topping released away from the
// plate, toppings out of order, and leaving through home in the middle.
#include <gtest/gtest.h>
#include <jansson.h>

#include <string>
#include <vector>

#include "e2e/ActivityRows.h"
#include "e2e/HostRun.h"
#include "support/TestEnv.h"

namespace {

using namespace tt::test::e2e;

// Title, map, the pizza button; the cheese is ready and the ad closed at 19.8.
const char* kToPizza =
    "at 8 wait-for @playBtn\n"
    "at 9 tap @playBtn\n"
    "at 13.5 tap @btns/4\n"
    "at 19.8 wait-for @cheese\n";

// Every tap step at its time, up to the toppings (ready at about 96.6 s).
const char* kToToppings =
    "at 20.5 tap @cheese\n"
    "at 22.5 tap @milk\n"
    "at 26.8 tap @sugar\n"
    "at 31 tap @spoon\n"
    "at 38.8 tap @bowl\n"
    "at 44 tap @roller\n"
    "at 49.5 tap @knife\n"
    "at 57.5 tap @knife\n"
    "at 62.5 tap @knife\n"
    "at 70 tap @btn1\n"
    "at 72.2 tap @btn2\n"
    "at 74.4 tap @btn3\n"
    "at 80 tap @ovenBtn\n"
    "at 85.5 tap @ovenBtn\n"
    "at 91.3 tap @ketchup\n";

// The committed playthrough's own steps on the trace.
void playthroughSteps(const HostRun& r) {
    long at = r.find(0, "scene", "class", "GamePlayScenePizza");
    ASSERT_GE(at, 0);
    const std::vector<HostRun::Step> steps = {
        {"sound", "file", "sounds/pizza/speaking/start.mp3"},
        {"animation", "name", "carAni"},
        {"animation", "name", "curtainAni"},
        {"animation", "name", "itemsCome"},
        {"animation", "name", "cheeseAni"},
        {"animation", "name", "cheeseMove"},
        {"sound", "file", "sounds/completion.mp3"},
        {"animation", "name", "milkAni"},
        {"animation", "name", "milkMove"},
        {"sound", "file", "sounds/pizza/cream-pour.mp3"},
        {"animation", "name", "sugarAni"},
        {"animation", "name", "sugarMove"},
        {"sound", "file", "sounds/pizza/salt-pouring.mp3"},
        {"animation", "name", "spoonAni"},
        {"sound", "file", "sounds/pizza/speaking/mix-ingrediabts.mp3"},
        {"animation", "name", "mixAni"},
        {"animation", "name", "secondScreencme"},
        {"animation", "name", "dropOnBoard"},
        {"animation", "name", "rollerCome"},
        {"animation", "name", "rollerAni"},
        {"sound", "file", "sounds/pizza/speaking/make-pizza-shape.mp3"},
        {"animation", "name", "rollerMove"},
        {"animation", "name", "knifeScreencome"},
        {"animation", "name", "knifeAni1"},
        {"sound", "file", "sounds/pizza/speaking/vegetables-cutted.mp3"},
        {"animation", "name", "cut1"},
        {"sound", "file", "sounds/pizza/knife-sound.mp3"},
        {"animation", "name", "knifeAni2"},
        {"animation", "name", "cut2"},
        {"animation", "name", "knifeAni3"},
        {"animation", "name", "cut3"},
        {"animation", "name", "knifeGo"},
        {"animation", "name", "pixaScreenCome"},
        {"animation", "name", "btnAni1"},
        {"animation", "name", "VegMove1"},
        {"sound", "file", "sounds/pizza/completion.mp3"},
        {"animation", "name", "btnAni2"},
        {"animation", "name", "VegMove2"},
        {"animation", "name", "btnAni3"},
        {"animation", "name", "VegMove3"},
        {"animation", "name", "pizzaMoveYoOven"},
        {"sound", "file", "sounds/pizza/button-machine.mp3"},
        {"animation", "name", "ovenANi"},
        {"sound", "file", "sounds/pizza/Microwave Sounds.mp3"},
        {"sound", "file", "sounds/pizza/button-machine.mp3"},
        {"animation", "name", "ovenDone"},
        {"animation", "name", "ketchupCome"},
        {"animation", "name", "ketchupAni"},
        {"animation", "name", "ketchupApply"},
        {"animation", "name", "decorationCome"},
        {"animation", "name", "itemAni1"},
        {"sound", "file", "sounds/pizza/decoration.mp3"},
        {"animation", "name", "itemMove1"},
        {"sound", "file", "sounds/cleaning/speaking/drop2.mp3"},
        {"animation", "name", "itemAni2"},
        {"animation", "name", "itemMove2"},
        {"animation", "name", "itemAni3"},
        {"animation", "name", "itemMove3"},
        {"animation", "name", "itemAni4"},
        {"animation", "name", "itemMove4"},
        {"sound", "file", "sounds/star-particles-2.mp3"},
        {"popup", "class", "LevelUp"},
        {"sound", "file", "sounds/congradulation.mp3"},
    };
    ASSERT_TRUE(r.inOrder(at, steps));
    // Every step fired once, and the pick-up frames were shown.
    for (const char* once : {"cheeseMove", "cut1", "cut2", "cut3", "ovenANi", "ovenDone", "itemMove4"})
        EXPECT_EQ(r.count("animation", "name", once), 1u) << once;
    for (int f : {70, 170, 340, 510, 980, 1200, 1530, 1770, 2060, 2160, 2260, 2750, 2980, 3080, 3190, 3300}) {
        bool seen = false;
        for (auto* j : r.events("frame"))
            seen |= HostRun::str(j, "file") == "pizzaMaking.csb" &&
                    json_integer_value(json_object_get(j, "frame")) == f;
        EXPECT_TRUE(seen) << "frame " << f;
    }
    // The children take turns: girl1 jumps, then girl2, then the boy giggles.
    long g1 = r.find(r.find(0, "scene", "class", "GamePlayScenePizza"), "animation", "name", "ani1");
    ASSERT_GE(g1, 0);
    EXPECT_EQ(HostRun::str(r.trace[g1], "file"), "girl1ForPizza_0.csb");
    EXPECT_GE(r.count("animation", "name", "ani4"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Pizza, Playthrough,
                         ::testing::Values(PlaythroughRow{
                             "FromLaunchToHome",
                             "pizza_playthrough.txt",
                             7,
                             {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection", "GamePlayScenePizza",
                              "GamePlaySceneSelection"},
                             // 0 on the title, then 4 from the popup's home button
                             {0, 4},
                             {"pz-01-ingredients.png", "pz-12-oven.png", "pz-19-reward.png"},
                             playthroughSteps}),
                         RowName());

TEST(HostPizza, TapsBeforeAStepIsReadyDoNothing) {
    const std::string dir = tt::test::freshDir();
    HostRun r;
    // Milk before the cheese, milk 1 s after the cheese (ready only after
    // 1.5 s), the second cut 2 s into the first, the oven twice too quickly.
    runHost(r, dir, std::string(kToPizza) +
                        "at 20.2 tap @milk\n"
                        "at 20.5 tap @cheese\n"
                        "at 21.5 tap @milk\n"
                        "at 22.5 tap @milk\n"
                        "at 26.8 tap @sugar\n"
                        "at 31 tap @spoon\n"
                        "at 38.8 tap @bowl\n"
                        "at 44 tap @roller\n"
                        "at 49.5 tap @knife\n"
                        "at 51.5 tap @knife\n"
                        "at 57.5 tap @knife\n"
                        "at 62.5 tap @knife\n"
                        "at 70 tap @btn1\n"
                        "at 70.5 tap @btn2\n"
                        "at 72.2 tap @btn2\n"
                        "at 74.4 tap @btn3\n"
                        "at 80 tap @ovenBtn\n"
                        "at 82 tap @ovenBtn\n"
                        "at 85 tap @ovenBtn\n"
                        "at 85.5 tap @ovenBtn\n"
                        "at 86 quit\n",
            "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    const double cheese = r.onlyAnimation("cheeseMove");
    const double milk = r.onlyAnimation("milkMove");
    EXPECT_NEAR(milk - cheese, 2.0, 0.05);  // the 22.5 tap, not the earlier ones
    const double cut1 = r.onlyAnimation("cut1");
    const double cut2 = r.onlyAnimation("cut2");
    EXPECT_NEAR(cut2 - cut1, 8.0, 0.05);
    r.onlyAnimation("cut3");
    const double v1 = r.onlyAnimation("VegMove1");
    EXPECT_NEAR(r.onlyAnimation("VegMove2") - v1, 2.2, 0.05);
    const double on = r.onlyAnimation("ovenANi");
    const double off = r.onlyAnimation("ovenDone");
    EXPECT_NEAR(off - on, 5.5, 0.05);  // 82 and 85 were refused (ready at 5.1333 s)
    // Only accepted oven presses make the machine click.
    EXPECT_EQ(r.count("sound", "file", "sounds/pizza/button-machine.mp3"), 2u);
}

// Toppings go in order: one not ready yet, or dragged right after the one
// before landed, does nothing.
void toppingsInOrder(const HostRun& r) {
    auto second = r.events("animation", "name", "itemMove2");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_GE(HostRun::t(second[0]), 103.0);
    // The pick-up frames: 2980 for topping 1, 3080 for topping 2 (once: the
    // early drags of topping 2 never picked it up).
    int f2980 = 0, f3080 = 0;
    for (auto* j : r.events("frame", "file", "pizzaMaking.csb")) {
        auto f = json_integer_value(json_object_get(j, "frame"));
        f2980 += f == 2980;
        f3080 += f == 3080;
    }
    EXPECT_EQ(f2980, 2);
    EXPECT_EQ(f3080, 1);
}

INSTANTIATE_TEST_SUITE_P(Pizza, ReleasedOffTarget,
                         ::testing::Values(ReleaseRow{
                             "ToppingsGoInOrderAndReturnHomeWhenReleasedAway",
                             std::string(kToPizza) + kToToppings +
                                 // topping 2 is not ready yet: dragging it does nothing
                                 "at 97 drag @item2 @plate1 0.4\n"
                                 "at 97.8 expect @item2 visible\n"
                                 // topping 1 let go away from the plate
                                 "at 98.5 drag @item1 80 300 0.4\n"
                                 "at 100 drag @item1 @plate1 0.5\n"
                                 // topping 2 right after topping 1 landed: too early
                                 "at 100.7 drag @item2 @plate1 0.4\n"
                                 "at 103 drag @item2 @plate1 0.5\n"
                                 "at 105 quit\n",
                             // the second drag found topping 1 at its home point, x 115.77
                             {{"@item1", 2, 1, 115.77}},
                             {{"animation", "name", "itemMove1", 1},
                              // on arrival and again 0.5 s after the release away from the plate
                              {"animation", "name", "itemAni1", 2},
                              {"popup", "class", "LevelUp", 0}},
                             toppingsInOrder}),
                         RowName());

// The milk's sequence dies with the scene: no sugar hint, no pouring sound left over.
INSTANTIATE_TEST_SUITE_P(Pizza, LeaveByButton,
                         ::testing::Values(LeaveRow{"HomeInTheMiddleStoresFourAndStopsTheSteps",
                                                    std::string(kToPizza) +
                                                        "at 20.5 tap @cheese\n"
                                                        "at 22.5 tap @milk\n"
                                                        "at 22.7 tap @pizzaMaking/home\n"
                                                        "at 30 quit\n",
                                                    {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                     "GamePlayScenePizza", "GamePlaySceneSelection"},
                                                    {0, 4},
                                                    {{"animation", "name", "sugarAni", 0},
                                                     {"sound", "file", "sounds/pizza/cream-pour.mp3", 0}}}),
                         RowName());

}  // namespace
