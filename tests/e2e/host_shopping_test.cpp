// The host end to end through the shopping activity: the committed playthrough
// from the map to the reward popup and home.
#include <gtest/gtest.h>
#include <jansson.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace {

struct HostTrace {
    int status = -1;
    std::string err;
    std::vector<json_t*> trace;
    ~HostTrace() {
        for (auto* j : trace) json_decref(j);
    }
    static std::string str(json_t* j, const char* f) {
        const char* v = json_string_value(json_object_get(j, f));
        return v ? v : "";
    }
    std::vector<json_t*> events(const std::string& kind) const {
        std::vector<json_t*> out;
        for (auto* j : trace)
            if (str(j, "event") == kind) out.push_back(j);
        return out;
    }
    // Index of the first event at or after `from` of that kind whose field equals value.
    long find(size_t from, const std::string& kind, const char* field, const std::string& value) const {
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

void runHost(HostTrace& r, const std::string& dir, const std::string& script, const std::string& extra) {
    const std::string scriptPath = dir + "script.txt";
    std::ofstream(scriptPath) << script;
    const std::string cmd = "cd " + quote(dir) + " && " + quote(TT_HOST_BIN) + " --assets " +
                            quote(tt::test::assetsDir()) + " --fast --seed 11 --writable " + quote(dir + "w") +
                            " --trace " + quote(dir + "trace.jsonl") + " --script " + quote(scriptPath) + " " + extra +
                            " >" + quote(dir + "out.txt") + " 2>" + quote(dir + "err.txt");
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = readFile(dir + "err.txt");
    std::ifstream in(dir + "trace.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        json_error_t je;
        json_t* j = json_loads(line.c_str(), 0, &je);
        ASSERT_TRUE(j) << "trace line is not JSON: " << line;
        r.trace.push_back(j);
    }
}

std::vector<long long> handPointerWrites(const HostTrace& r) {
    std::vector<long long> v;
    for (auto* j : r.events("store"))
        if (HostTrace::str(j, "key") == "HandPointerPosition") v.push_back(json_integer_value(json_object_get(j, "value")));
    return v;
}

TEST(HostShopping, CommittedPlaythroughFromTheMapToTheRewardAndHome) {
    const std::string dir = tt::test::freshDir();
    HostTrace r;
    runHost(r, dir, readFile(tt::test::sourceDir() + "/tests/e2e/scripts/shopping_playthrough.txt"), "--headless");
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<std::string> scenes;
    for (auto* j : r.events("scene")) scenes.push_back(HostTrace::str(j, "class"));
    EXPECT_EQ(scenes, (std::vector<std::string>{"Policy", "Splash", "MainMenu", "GamePlaySceneSelection",
                                                "GamePlaySceneShopping", "GamePlaySceneSelection"}));

    struct Want {
        std::string kind, field, value;
    };
    std::vector<Want> steps = {
        {"sound", "file", "sounds/shopping/speaking/start.mp3"},
        {"animation", "name", "girlCome"},
        {"animation", "name", "indication3"},
    };
    for (int k = 1; k <= 10; ++k) {
        steps.push_back({"animation", "name", "itemMove" + std::to_string(k)});
        steps.push_back({"sound", "file", "sounds/shopping/item-dragged-in-basket.mp3"});
        if (k < 10) steps.push_back({"animation", "name", "indication" + std::to_string(k + 3)});
    }
    steps.push_back({"animation", "name", "tableCome"});
    for (int i = 1; i <= 10; ++i) {
        steps.push_back({"animation", "name", "itemCome1"});
        steps.push_back({"animation", "name", "scan1"});
        steps.push_back({"sound", "file", "sounds/shopping/press-button.mp3"});
        steps.push_back({"animation", "name", "fruitMove1"});
        steps.push_back({"sound", "file", "sounds/shopping/item-come.mp3"});
    }
    steps.push_back({"animation", "name", "slipComeOut"});
    steps.push_back({"animation", "name", "moneyScreenCome"});
    for (int j = 1; j <= 4; ++j) {
        steps.push_back({"animation", "name", "moneyAni" + std::to_string(j)});
        steps.push_back({"sound", "file", "sounds/sleep/drop-item-in-bin.mp3"});
        steps.push_back({"animation", "name", "moneyMove" + std::to_string(j)});
    }
    steps.push_back({"sound", "file", "sounds/star-particles-2.mp3"});
    steps.push_back({"animation", "name", "ToyRewardGiven"});
    steps.push_back({"scene", "class", "GamePlaySceneSelection"});

    long at = r.find(0, "scene", "class", "GamePlaySceneShopping");
    ASSERT_GE(at, 0);
    for (const auto& w : steps) {
        const long next = r.find(at + 1, w.kind, w.field.c_str(), w.value);
        ASSERT_GE(next, 0) << "missing, or out of order: " << w.kind << " " << w.value;
        at = next;
    }
    // The payment machine counted every item: the last digit shown is 10.
    // (Each scan is one press sound; the popup opened once.)
    int presses = 0;
    for (auto* j : r.events("sound")) presses += HostTrace::str(j, "file") == "sounds/shopping/press-button.mp3";
    EXPECT_EQ(presses, 10);
    // "HandPointerPosition": 0 on the title, then 3 from the popup's home button.
    EXPECT_EQ(handPointerWrites(r), (std::vector<long long>{0, 3}));

    for (const char* shot : {"s01-shelves.png", "s04-scanned.png", "s06-coin.png", "s07-reward.png"}) {
        const std::string data = readFile(dir + shot);
        ASSERT_GT(data.size(), 1000u) << shot;
        EXPECT_EQ(data.substr(1, 3), "PNG") << shot;
    }
}

}  // namespace
