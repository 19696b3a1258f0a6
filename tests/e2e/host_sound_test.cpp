// The host end to end with the built sounds: the music goes down while a voice line
// plays and back up when the line ends, as the trace shows it.
#include <gtest/gtest.h>
#include <jansson.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "e2e/HostRun.h"
#include "support/TestEnv.h"

namespace {

using namespace tt::test::e2e;

constexpr double kFrame = 1.0 / 30;

// Lengths of the voice lines, from the manifest the asset compiler wrote.
std::map<std::string, double> voiceLengths() {
    std::map<std::string, double> out;
    json_error_t err;
    json_t* root = json_load_file((tt::test::assetsDir() + "/sound-manifest.json").c_str(), 0, &err);
    EXPECT_TRUE(root) << err.text;
    const char* name;
    json_t* e;
    json_object_foreach(json_object_get(root, "sounds"), name, e) {
        if (HostRun::str(e, "kind") == "voice") out[name] = HostRun::num(e, "seconds");
    }
    json_decref(root);
    return out;
}

TEST(HostSound, MusicDucksUnderEveryVoiceLineAndComesBackWhenItEnds) {
    const auto lengths = voiceLengths();
    ASSERT_FALSE(lengths.empty());
    const std::string dir = tt::test::freshDir();
    HostRun r;
    // Title, map, the pizza activity's start line and its first steps (a voice after the sugar).
    runHost(r, dir,
            "at 8 wait-for @playBtn\n"
            "at 9 tap @playBtn\n"
            "at 13.5 tap @btns/4\n"
            "at 19.8 wait-for @cheese\n"
            "at 20.5 tap @cheese\n"
            "at 22.5 tap @milk\n"
            "at 26.8 tap @sugar\n",
            "--no-render --quit-after 36");
    ASSERT_EQ(r.status, 0) << r.err;

    // When each voice line sounds: from its start to its length, or to a stop that ends it.
    struct Span {
        double from, to;
    };
    std::vector<Span> voice;
    for (size_t i = 0; i < r.trace.size(); ++i) {
        json_t* e = r.trace[i];
        if (HostRun::str(e, "event") != "sound") continue;
        auto len = lengths.find(HostRun::str(e, "file"));
        if (len == lengths.end()) continue;
        const double from = HostRun::t(e);
        double to = from + len->second;
        const long long id = json_integer_value(json_object_get(e, "id"));
        for (size_t k = i + 1; k < r.trace.size(); ++k) {
            json_t* s = r.trace[k];
            if (HostRun::str(s, "event") != "sound-stop" || HostRun::t(s) >= to) continue;
            if (json_is_true(json_object_get(s, "all")) || json_integer_value(json_object_get(s, "id")) == id) {
                to = HostRun::t(s);
                break;
            }
        }
        voice.push_back({from, to});
    }
    ASSERT_GE(voice.size(), 2u) << "the start line and the sugar line";
    ASSERT_EQ(r.count("music", "action", "play"), 1u);
    EXPECT_EQ(HostRun::str(r.events("music", "action", "play")[0], "file"), "sounds/bg.mp3");

    // Overlapping lines make one span of ducking.
    std::sort(voice.begin(), voice.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    std::vector<Span> merged;
    for (const auto& s : voice) {
        if (!merged.empty() && s.from <= merged.back().to + 1e-6) merged.back().to = std::max(merged.back().to, s.to);
        else merged.push_back(s);
    }
    auto ducks = r.events("duck");
    ASSERT_EQ(ducks.size(), 2 * merged.size());
    for (size_t i = 0; i < merged.size(); ++i) {
        json_t* down = ducks[2 * i];
        json_t* up = ducks[2 * i + 1];
        EXPECT_NEAR(HostRun::num(down, "gain"), 0.4, 1e-6) << i;
        EXPECT_NEAR(HostRun::t(down), merged[i].from, 0.0011) << i;  // with the line's first frame
        EXPECT_NEAR(HostRun::num(up, "gain"), 1.0, 1e-6) << i;
        // Up in the frame where the line has ended.
        EXPECT_GE(HostRun::t(up), merged[i].to - 0.0011) << i;
        EXPECT_LE(HostRun::t(up), merged[i].to + kFrame + 0.0011) << i;
    }
    // The music's own volume events keep the sound button's meaning (1 or 0), never the ducked gain.
    for (auto* m : r.events("music", "action", "volume")) {
        const double v = HostRun::num(m, "volume");
        EXPECT_TRUE(v == 0.0 || v == 1.0) << v;
    }
}

}  // namespace
