// Fill by how it is drawn, as --stats reports it, and the dump of each drawn
// frame's draws: the kinds add up to the draws listed, and the splash's
// turning rays count as turned.
#include <gtest/gtest.h>
#include <jansson.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/HostRun.h"

namespace {

// A missing key gives null and fails the check under the key's name, but the check is not fatal:
// the function then returns 0 and the caller goes on with its own comparison.
double number(json_t* o, const char* key) {
    json_t* v = json_object_get(o, key);
    EXPECT_TRUE(json_is_number(v)) << key;
    return json_number_value(v);
}

// Runs the host for three seconds with both the draw dump and --stats on, then tests the dump
// against itself frame by frame and the statistics file for plausible splash figures.
TEST(HostFillStats, KindsAddUpToTheDumpedDrawsAndTurnedPicturesCountAsTurned) {
    const std::string dir = tt::test::freshDir();
    tt::test::e2e::HostRun r;
    setenv("TINYTOWN_DRAW_DUMP", (dir + "draws.txt").c_str(), 1);
    const char* lazy = std::getenv("TINYTOWN_DRAW_WHEN_NEEDED");
    // Copied before the variable is overwritten, because setenv may invalidate the text getenv
    // pointed to. Afterwards the old pointer is only tested for null, to tell a variable that was
    // unset from one that was empty.
    const std::string wasLazy = lazy ? lazy : "";
    setenv("TINYTOWN_DRAW_WHEN_NEEDED", "0", 1);  // every frame drawn
    tt::test::e2e::runHost(r, dir, "at 3 quit\n", "--headless --stats " + dir + "stats.json");
    unsetenv("TINYTOWN_DRAW_DUMP");
    if (lazy) setenv("TINYTOWN_DRAW_WHEN_NEEDED", wasLazy.c_str(), 1);
    else unsetenv("TINYTOWN_DRAW_WHEN_NEEDED");
    ASSERT_EQ(r.status, 0) << r.err;

    // frame N SCENE unblended=U blended=B turned=T Mpx, then its draws.
    std::ifstream in(dir + "draws.txt");
    std::string line;
    // Megapixels of one frame: listed is summed from its draw lines, heading is read from its
    // "frame" line.
    struct Sum {
        double unblended = 0, blended = 0, turned = 0;
    } listed, heading;
    int frames = 0, framesTurned = 0;
    // Closes the frame gathered so far. It runs at the next heading, so at the first one there is
    // nothing to compare yet.
    auto check = [&] {
        if (!frames) return;
        EXPECT_NEAR(listed.unblended, heading.unblended, 1e-3) << "frame " << frames;
        // A draw with turned quads counts them as turned, the rest as upright.
        EXPECT_NEAR(listed.blended + listed.turned, heading.blended + heading.turned, 1e-3) << "frame " << frames;
        // A draw of 2 Mpx with one of its four quads turned is listed wholly as turned, while the
        // heading may split it into 0.5 turned and 1.5 blended. The sums agree, and the heading's
        // turned share can only be the smaller.
        EXPECT_LE(heading.turned, listed.turned + 1e-3) << "frame " << frames;
        if (heading.turned > 0) ++framesTurned;
    };
    while (std::getline(in, line)) {
        if (line.rfind("frame ", 0) == 0) {
            check();
            ++frames;
            listed = heading = Sum();
            // The frame number and scene are skipped with %*, so a full match returns 3.
            ASSERT_EQ(std::sscanf(line.c_str(), "frame %*u %*s unblended=%lf blended=%lf turned=%lf Mpx", &heading.unblended,
                                  &heading.blended, &heading.turned),
                      3)
                << line;
            continue;
        }
        char blend[32];
        unsigned quads = 0, turned = 0;
        double fill = 0;
        // Parsing starts at the blend field, so whatever stands before it in the line does not
        // matter.
        const size_t at = line.find(" blend=");
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + at, " blend=%31s program=%*s quads=%u turned=%u fill=%lf", blend, &quads,
                              &turned, &fill),
                  4)
            << line;
        EXPECT_LE(turned, quads) << line;
        // An unblended draw counts as unblended even when it has turned quads. The fill is in
        // pixels, hence the division.
        if (std::string(blend) == "none") listed.unblended += fill / 1e6;
        else if (turned == 0) listed.blended += fill / 1e6;
        else listed.turned += fill / 1e6;
    }
    // No heading follows the last frame, so it is compared here.
    check();
    EXPECT_GT(frames, 30) << "three seconds of the splash, every frame drawn";
    EXPECT_GT(framesTurned, 0) << "the splash's rays turn";

    json_error_t je;
    json_t* stats = json_load_file((dir + "stats.json").c_str(), 0, &je);
    ASSERT_TRUE(stats) << je.text;
    // Borrowed from stats, so it stays valid only until the json_decref at the end.
    json_t* splash = json_object_get(json_object_get(stats, "scenes"), "Splash");
    ASSERT_TRUE(json_is_object(splash));
    EXPECT_GT(number(splash, "fill_unblended_mpx_median"), 0.3) << "its background covers the screen";
    EXPECT_GT(number(splash, "fill_blended_turned_mpx_median"), 0);
    EXPECT_GE(number(splash, "fill_blended_upright_mpx_median"), 0);
    EXPECT_LE(number(splash, "fill_unblended_mpx_median"), number(splash, "fill_mpx_max") + 1e-6);
    json_decref(stats);
}

}  // namespace
