// The host draws every frame only where it changed (on the headless surface,
// which keeps its content). Played frame by frame with the renderer's check
// on (TINYTOWN_CHECK_REDRAW=1: every frame drawn partially is drawn again
// whole and the two compared exactly), no frame may differ; and the
// screenshots match those of --full-redraw within 1/255 (drawn whole, covers
// that moved hide what is under them, whose cut edges round a step apart).
#include <gtest/gtest.h>
#include <jansson.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/HostRun.h"
#include "support/TestEnv.h"

namespace {

using namespace tt::test::e2e;

// Sets environment variables for the runs of one test.
struct Env {
    std::vector<std::pair<std::string, std::string>> saved;
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? old : "\x01");
        setenv(name, value, 1);
    }
    ~Env() {
        for (auto& [name, old] : saved) {
            if (old == "\x01") unsetenv(name.c_str());
            else setenv(name.c_str(), old.c_str(), 1);
        }
    }
};

// The lines of a committed playthrough before `before`, screenshots included.
std::string linesBefore(const std::string& file, double before, std::vector<std::string>& shots) {
    std::istringstream in(readFile(tt::test::sourceDir() + "/tests/e2e/scripts/" + file));
    std::string line, out;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string at, cmd, arg;
        double t = 0;
        if (!(words >> at >> t) || at != "at" || t >= before) continue;
        if (words >> cmd >> arg && cmd == "screenshot") shots.push_back(arg);
        out += line + "\n";
    }
    return out + "at " + std::to_string(before) + " quit\n";
}

struct Stats {
    long checks = -1, mismatches = -1;
};
Stats readStats(const std::string& path) {
    Stats s;
    json_error_t je;
    json_t* j = json_load_file(path.c_str(), 0, &je);
    if (!j) return s;
    s.checks = static_cast<long>(json_integer_value(json_object_get(j, "redraw_checks")));
    s.mismatches = static_cast<long>(json_integer_value(json_object_get(j, "redraw_mismatches")));
    json_decref(j);
    return s;
}

// Runs the script drawing every frame, with the check; expects every
// partial frame the same as the whole one.
void runChecked(HostRun& r, const std::string& dir, const std::string& script, const std::string& what,
                const std::string& extra = "") {
    Env env;
    env.set("TINYTOWN_DRAW_WHEN_NEEDED", "0");
    env.set("TINYTOWN_CHECK_REDRAW", "1");
    runHost(r, dir, script, "--headless --stats " + quote(dir + "stats.json") + " " + extra);
    EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
    EXPECT_EQ(r.err.find("partial redraw differs"), std::string::npos) << what << "\n" << r.err.substr(0, 2000);
    const Stats s = readStats(dir + "stats.json");
    EXPECT_GT(s.checks, 50) << what << ": too few frames were drawn partially to say anything";
    EXPECT_EQ(s.mismatches, 0) << what;
}

TEST(HostPartialRedraw, PlaythroughsDrawnPartiallyAreTheSameAsDrawnWhole) {
    struct Case {
        const char* file;
        double before;
    };
    // Into the activity and a few of its steps (with the curtains, the hint
    // hand, pieces flying), the title and the map on the way.
    const Case cases[] = {{"activity1_playthrough.txt", 30}, {"dressup_playthrough.txt", 24}};
    for (const Case& c : cases) {
        std::vector<std::string> shots;
        const std::string script = linesBefore(c.file, c.before, shots);
        ASSERT_FALSE(shots.empty()) << c.file;
        const std::string partial = tt::test::freshDir("partial"), whole = tt::test::freshDir("whole");
        HostRun a, b;
        runChecked(a, partial, script, c.file);
        {
            Env env;
            env.set("TINYTOWN_DRAW_WHEN_NEEDED", "0");
            runHost(b, whole, script, "--headless --full-redraw");
        }
        ASSERT_EQ(b.status, 0) << b.err;
        for (const std::string& shot : shots) {
            const int diff = largestDifference(partial + shot, whole + shot);
            EXPECT_GE(diff, 0) << c.file << ": " << shot << " is missing or of another size";
            EXPECT_LE(diff, 1) << c.file << ": " << shot << " differs drawn partially and whole";
        }
    }
}

TEST(HostPartialRedraw, RandomPlayDrawnPartiallyIsTheSameAsDrawnWhole) {
    struct Case {
        int button;  // on the map
        unsigned seed;
    };
    // Ice cream and bedtime: scenes that change much of the screen.
    const Case cases[] = {{7, 5}, {10, 9}};
    for (const Case& c : cases) {
        const std::string script = "at 8 wait-for @playBtn\n"
                                   "at 9 tap @playBtn\n"
                                   "at 13.5 tap @btns/" + std::to_string(c.button) + "\n"
                                   "at 21 random 10 " + std::to_string(c.seed) + "\n"
                                   "at 31.5 quit\n";
        HostRun r;
        // A frame of another size than the design's: damage is found in
        // design points and drawn in device pixels.
        runChecked(r, tt::test::freshDir("random"), script, "map button " + std::to_string(c.button),
                   "--size 480x320");
        EXPECT_FALSE(r.events("input").empty()) << "no random input reached the game";
    }
}

}  // namespace
