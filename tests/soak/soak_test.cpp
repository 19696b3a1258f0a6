// Random play soaked through every activity: from launch through the title and
// the map into the activity, random input for a while (host script command
// "random"), then a finishing script (tests/soak/scripts) that waits for each
// step's target and completes the activity, then random input on the reward
// popup. Everything is checked on the trace.
#include <gtest/gtest.h>
#include <jansson.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/HostRun.h"
#include "support/TestEnv.h"

namespace {

using namespace tt::test::e2e;

struct Activity {
    const char* script;  // tests/soak/scripts/<script>.txt
    int button;          // on the map
    const char* ready;   // shown once the activity is entered and its ad closed
    const char* scene;   // class of its layer
    const char* after;   // scene its finishing script leaves to ("" when it ends on the reward popup)
};

const Activity kActivities[] = {
    {"activity1", 1, "@remote", "GamePlayScene1", ""},
    {"dressup", 2, "@dressUp/btn0", "GamePlaySceneDressUp1", "GamePlaySceneShopping"},
    {"shopping", 3, "@girl", "GamePlaySceneShopping", ""},
    {"pizza", 4, "@cheese", "GamePlayScenePizza", ""},
    {"cupcake", 5, "@cream", "GamePlaySceneCupCake", ""},
    {"spaghetti", 6, "@SeggwashingBg/item0", "GamePlaySceneMakingSegg", ""},
    {"icecream", 7, "@fruit1", "GamePlaySceneIceCream", ""},
    {"party", 8, "@btn1", "GamePlaySceneParty", ""},
    {"dishwash", 9, "@sponge", "GamePlaySceneDishWash", ""},
    {"sleep", 10, "@dress1", "GamePlaySceneSleep", ""},
};

// Seconds of random input before the finishing script, per seed. Every
// activity gets each seed; a seed that once found a fault stays here with a
// note of what it found.
struct Soak {
    unsigned seed;
    double seconds;
};
const Soak kSoaks[] = {
    // Found the reward popup's replay button, which also ends the visit (pizza, party).
    {1, 30},
    // Found the hint hand pointing up at its target from below (party's music buttons).
    {11, 90},
    // Found the exit panel's "yes" sliding in under the second tap of a double tap (pizza).
    {21, 150},
    {105, 165},
    // Found the hint hand sitting on its target instead of pointing at it (pizza's oven).
    {122, 225},
    // Found two flights home adding up when a piece is taken again on its way
    // back (activity 1: the piece left the screen and the step could not end).
    {138, 225},
    // Found a tick shown by a late choice cutting off the table's arrival (party).
    {211, 75},
};

// Random input on the reward popup (or the scene left to) at the end.
constexpr double kAfterSeconds = 15;
// A tap where the hint hand points must be answered within this time.
constexpr double kAnswerSeconds = 10;

struct Case {
    const Activity* activity;
    Soak soak;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.activity->script << ", seed " << c.soak.seed << ", " << c.soak.seconds << " s";
}

std::vector<Case> allCases() {
    std::vector<Case> out;
    for (const auto& a : kActivities)
        for (const auto& s : kSoaks) out.push_back({&a, s});
    return out;
}

std::string caseName(const ::testing::TestParamInfo<Case>& i) {
    return std::string(i.param.activity->script) + "_seed" + std::to_string(i.param.soak.seed);
}

double lastTime(const std::string& script) {
    double last = 0;
    std::istringstream in(script);
    std::string at, line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        double t;
        if (l >> at >> t && at == "at") last = std::max(last, t);
    }
    return last;
}

class RandomSoak : public ::testing::TestWithParam<Case> {};

TEST_P(RandomSoak, StaysSoundAndStillCompletes) {
    const Activity& a = *GetParam().activity;
    const Soak& s = GetParam().soak;
    const std::string finish = readFile(tt::test::sourceDir() + "/tests/soak/scripts/" + a.script + ".txt");
    ASSERT_FALSE(finish.empty()) << a.script;
    const double end = lastTime(finish);
    const std::string script =
        "at 8 wait-for @playBtn\n"
        "at 9 tap @playBtn\n"
        "at 13.5 tap @btns/" + std::to_string(a.button) + "\n"
        "at 19.8 wait-for " + a.ready + "\n"
        "at 20 random " + std::to_string(s.seconds) + " " + std::to_string(s.seed) + "\n" +
        finish +
        "at " + std::to_string(end + 0.5) + " random " + std::to_string(kAfterSeconds) + " " +
        std::to_string(s.seed + 1000) + "\n"
        "at " + std::to_string(end + 1) + " quit\n";
    HostRun r;
    runHost(r, tt::test::freshDir(), script, "--headless", static_cast<int>(s.seed));

    // No crash, no sanitizer report, and every line of the script ran.
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer"})
        EXPECT_EQ(r.err.find(report), std::string::npos) << r.err;
    ASSERT_FALSE(r.events("input").empty()) << "no random input reached the game";

    // The scenes, each entered once: random input never leaves the activity
    // and no tap starts a scene change twice.
    std::vector<std::string> scenes = {"Policy", "Splash", "MainMenu", "GamePlaySceneSelection", a.scene};
    if (*a.after) scenes.push_back(a.after);
    EXPECT_EQ(r.scenes(), scenes);

    // One reward popup for the visit, opened by the finishing script at the latest.
    const size_t popups = r.count("popup", "class", "LevelUp");
    if (*a.after)
        EXPECT_EQ(popups, 0u);
    else
        EXPECT_EQ(popups, 1u);

    // Nothing stuck: a tap on the hinted target is answered by a sound or a
    // one-off animation of the activity's own layout (the characters' idle
    // routines and looped hints do not count).
    std::string layoutFile;
    const long entered = r.find(0, "scene", "class", a.scene);
    ASSERT_GE(entered, 0);
    for (size_t i = static_cast<size_t>(entered); i < r.trace.size() && layoutFile.empty(); ++i)
        if (HostRun::str(r.trace[i], "event") == "animation") layoutFile = HostRun::str(r.trace[i], "file");
    for (size_t i = 0; i < r.trace.size(); ++i) {
        json_t* in = r.trace[i];
        if (HostRun::str(in, "event") != "input" || HostRun::str(in, "gesture") != "hint-tap") continue;
        const double t0 = HostRun::t(in);
        bool answered = false;
        for (size_t k = i + 1; k < r.trace.size() && !answered; ++k) {
            json_t* e = r.trace[k];
            if (HostRun::t(e) > t0 + kAnswerSeconds) break;
            const std::string kind = HostRun::str(e, "event");
            const bool loop = json_is_true(json_object_get(e, "loop"));
            if (kind == "sound" && !loop && HostRun::str(e, "file") != "sounds/selection.mp3") answered = true;
            if (kind == "animation" && !loop && HostRun::str(e, "file") == layoutFile) answered = true;
            if (kind == "scene" || (kind == "popup" && HostRun::str(e, "class") == "LevelUp")) answered = true;
        }
        EXPECT_TRUE(answered) << "a tap on the hint at " << HostRun::num(in, "x") << " " << HostRun::num(in, "y")
                              << " at " << t0 << " s got no answer";
    }
}

INSTANTIATE_TEST_SUITE_P(Activities, RandomSoak, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
