// The dish washing end to end through the host: the committed playthrough
// from the map to the reward popup, and the washing line's edge cases.
#include <gtest/gtest.h>
#include <jansson.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace {

struct WashRun {
    int status = -1;
    std::string err, out;
    std::vector<json_t*> trace;
    ~WashRun() {
        for (auto* j : trace) json_decref(j);
    }
    static std::string str(json_t* j, const char* f) {
        const char* v = json_string_value(json_object_get(j, f));
        return v ? v : "";
    }
    static double num(json_t* j, const char* f) { return json_number_value(json_object_get(j, f)); }
    // Events of a kind whose field equals value (no field: every event of the kind).
    std::vector<json_t*> events(const char* kind, const char* field = nullptr, const std::string& value = "") const {
        std::vector<json_t*> r;
        for (auto* j : trace)
            if (str(j, "event") == kind && (!field || str(j, field) == value)) r.push_back(j);
        return r;
    }
    size_t count(const char* kind, const char* field, const std::string& value, double from = 0,
                 double to = 1e9) const {
        size_t n = 0;
        for (auto* j : events(kind, field, value))
            if (num(j, "t") >= from && num(j, "t") < to) ++n;
        return n;
    }
    long find(size_t from, const char* kind, const char* field, const std::string& value) const {
        for (size_t i = from; i < trace.size(); ++i)
            if (str(trace[i], "event") == kind && str(trace[i], field) == value) return static_cast<long>(i);
        return -1;
    }
};

std::string quote(const std::string& s) { return "'" + s + "'"; }

std::string readFile(const std::string& p) {
    std::stringstream s;
    s << std::ifstream(p).rdbuf();
    return s.str();
}

void runHost(WashRun& r, const std::string& dir, const std::string& script, const std::string& extra) {
    std::ofstream(dir + "script.txt") << script;
    std::string cmd = "cd " + quote(dir) + " && " + quote(TT_HOST_BIN) + " --assets " + quote(tt::test::assetsDir()) +
                      " --fast --seed 7 --writable " + quote(dir + "w") + " --trace " + quote(dir + "trace.jsonl") +
                      " --script " + quote(dir + "script.txt") + " " + extra + " >" + quote(dir + "out.txt") +
                      " 2>" + quote(dir + "err.txt");
    int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = readFile(dir + "err.txt");
    r.out = readFile(dir + "out.txt");
    std::ifstream in(dir + "trace.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        json_error_t je;
        json_t* j = json_loads(line.c_str(), 0, &je);
        ASSERT_TRUE(j) << "trace line is not JSON: " << line;
        r.trace.push_back(j);
    }
}

const std::string kVoice = "sounds/vemo/washingDishes/speaking/";
const std::string kSfx = "sounds/vemo/washingDishes/";

// Title, map, button 9; the sponge is ready from about 20 s.
const char* kToDishWash =
    "at 8 wait-for @playBtn\n"
    "at 9 tap @playBtn\n"
    "at 13.5 tap @btns/9\n";

TEST(HostDishWash, CommittedPlaythroughFromTheMapToTheRewardAndHome) {
    const std::string dir = tt::test::freshDir();
    WashRun r;
    runHost(r, dir, readFile(tt::test::sourceDir() + "/tests/e2e/scripts/dishwash_playthrough.txt"), "--headless");
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<std::string> scenes;
    for (auto* j : r.events("scene")) scenes.push_back(WashRun::str(j, "class"));
    EXPECT_EQ(scenes, (std::vector<std::string>{"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                "GamePlaySceneDishWash", "GamePlaySceneSelection"}));

    // Every dish's cycle, in order; dish 0 has no tap voice, dish 8 speaks when it is picked up.
    struct Want {
        const char* kind;
        const char* field;
        std::string value;
    };
    std::vector<Want> steps = {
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
    for (const auto& w : steps) {
        long next = r.find(at + 1, w.kind, w.field, w.value);
        ASSERT_GE(next, 0) << "missing, or out of order: " << w.kind << " " << w.value;
        at = next;
    }
    EXPECT_EQ(r.count("sound", "file", kVoice + "tab-open.mp3"), 8u);
    EXPECT_EQ(r.count("sound", "file", kSfx + "item-dragged.mp3"), 8u);
    EXPECT_EQ(r.count("sound", "file", kVoice + "item-dragged.mp3"), 1u);
    // 250 counted scrubs and 252 counted wipes per dish: the sound on every 30th, 8 per dish.
    EXPECT_EQ(r.count("sound", "file", kSfx + "sponge.mp3"), 72u);
    EXPECT_EQ(r.count("sound", "file", kSfx + "towel.mp3"), 72u);
    EXPECT_EQ(r.count("animation", "name", "indiToRank"), 9u);

    // One of the five rack voices per dish.
    size_t rackVoices = 0;
    const std::regex rackVoice(kVoice + "[0-4]\\.mp3");
    for (auto* j : r.events("sound"))
        if (std::regex_match(WashRun::str(j, "file"), rackVoice)) ++rackVoices;
    EXPECT_EQ(rackVoices, 9u);

    // The boy's idle cycle runs all along: his giggle comes every 13.3 s.
    size_t giggles = 0;
    for (auto* j : r.events("animation", "name", "ani4")) giggles += WashRun::str(j, "file") == "boyForPizza_0.csb";
    EXPECT_GT(giggles, 30u);

    EXPECT_NE(r.out.find("The End <<endl"), std::string::npos);

    std::vector<long long> hand;
    for (auto* j : r.events("store", "key", "HandPointerPosition"))
        hand.push_back(json_integer_value(json_object_get(j, "value")));
    EXPECT_EQ(hand, (std::vector<long long>{0, 9}));

    for (const char* shot : {"dw-02-first-dish.png", "dw-05-rinse.png", "dw-10-rack-full.png", "dw-11-reward.png"}) {
        std::string data = readFile(dir + shot);
        ASSERT_GT(data.size(), 1000u) << shot;
        EXPECT_EQ(data.substr(1, 3), "PNG") << shot;
    }
}

TEST(HostDishWash, TapAndTowelWaitForTheirTurnAndAReleasedSpongeKeepsItsProgress) {
    const std::string dir = tt::test::freshDir();
    WashRun r;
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
    EXPECT_EQ(r.count("animation", "name", "nullW", 0, 34.9), 0u);
    EXPECT_EQ(r.count("sound", "file", kSfx + "shower.mp3", 0, 34.9), 0u);
    EXPECT_EQ(r.count("animation", "name", "nullW"), 1u);
    // One count over both strokes: 250 scrubs in all, not 250 after the lift.
    EXPECT_EQ(r.count("sound", "file", kSfx + "sponge.mp3"), 8u);
    // The hint came back once after the lift.
    EXPECT_EQ(r.count("animation", "name", "spongeAnim"), 2u);
    // Taking the towel clicks: not during the rinse, once it is over.
    EXPECT_EQ(r.count("sound", "file", "sounds/selection.mp3", 38.5, 39.5), 0u);
    EXPECT_EQ(r.count("sound", "file", "sounds/selection.mp3", 39.5, 41), 1u);
    EXPECT_EQ(r.count("animation", "name", "towelAnim"), 2u);  // when ready, and again after the tap's release
}

TEST(HostDishWash, ADishReleasedOffTheBasketGoesBackAndCanBeTakenAgain) {
    const std::string dir = tt::test::freshDir();
    WashRun r;
    runHost(r, dir, std::string(kToDishWash) +
                        "at 22 rub @sponge @dishRect 262\n"
                        "at 31.5 tap @nullRect\n"
                        "at 36.2 rub @towel @dishRect 262\n"
                        // dropped short of the basket: back to its rest point
                        "at 45.5 drag @dishRect 560 400 0.4\n"
                        "at 47 expect @basket/dish0 hidden\n"
                        "at 47.1 drag @beason/dish0 @basket 0.5\n"
                        "at 48.5 expect @basket/dish0 visible\n"
                        "at 51 quit\n",
           "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.count("animation", "name", "indiToBasket"), 2u);  // when dry, and after the release
    EXPECT_EQ(r.count("sound", "file", kSfx + "item-dragged.mp3"), 2u);
    EXPECT_EQ(r.count("sound", "file", kSfx + "pick-plates.mp3"), 1u);
    // The second drag started where the released dish came to rest.
    auto res = r.events("resolve", "ref", "@beason/dish0");
    ASSERT_EQ(res.size(), 1u);
    const double squeeze = 540.0 / 640.0;  // the scene sits below a 100-pixel banner
    EXPECT_NEAR(WashRun::num(res[0], "x"), 127 + 292.81, 1.0);
    EXPECT_NEAR(WashRun::num(res[0], "y"), (25 + 81.78) * squeeze, 1.0);
    // The next dish comes and its sponge step opens.
    EXPECT_EQ(r.count("animation", "name", "spongeAnim"), 2u);
}

TEST(HostDishWash, HomeStoresNineAndNextLeavesForTheLastActivity) {
    struct Case {
        const char* button;
        const char* leaveTo;  // empty: anything but the dish washing
        long long stored;     // -1: nothing stored by the activity
    };
    const Case cases[] = {{"home.png", "GamePlaySceneSelection", 9}, {"next.png", "", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const std::string dir = tt::test::freshDir();
        WashRun r;
        runHost(r, dir, std::string(kToDishWash) + "at 24 tap @=" + c.button + "\nat 27 quit\n", "--no-render");
        ASSERT_EQ(r.status, 0) << r.err;
        auto scenes = r.events("scene");
        ASSERT_GE(scenes.size(), 2u);
        EXPECT_EQ(WashRun::str(scenes[scenes.size() - 2], "class"), "GamePlaySceneDishWash");
        const std::string last = WashRun::str(scenes.back(), "class");
        if (*c.leaveTo) EXPECT_EQ(last, c.leaveTo);
        else EXPECT_NE(last, "GamePlaySceneDishWash");
        std::vector<long long> hand;
        for (auto* j : r.events("store", "key", "HandPointerPosition"))
            hand.push_back(json_integer_value(json_object_get(j, "value")));
        std::vector<long long> want{0};
        if (c.stored >= 0) want.push_back(c.stored);
        EXPECT_EQ(hand, want);
    }
}

TEST(HostDishWash, ScrubbingAwayFromTheDishCountsNothing) {
    const std::string dir = tt::test::freshDir();
    WashRun r;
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
    EXPECT_EQ(r.count("sound", "file", kSfx + "sponge.mp3", 0, 33.5), 0u);
    EXPECT_EQ(r.count("sound", "file", kSfx + "sponge.mp3"), 8u);
}

}  // namespace
