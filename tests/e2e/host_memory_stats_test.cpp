// Where resident memory goes, as --stats reports it: the breakdown's parts add
// up and follow what the process does, the watch keeps the frame that left
// the most, and a headless run's statistics carry it.
#include "host/desktop/MemoryStats.h"

#include <gtest/gtest.h>
#include <jansson.h>

#include <cstring>
#include <memory>
#include <string>

#include "e2e/HostRun.h"

using namespace tt::host;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers bring their own allocator: malloc's figures say nothing of
// it, and freed blocks wait in quarantine instead of going back.
constexpr bool kOwnAllocator = false;
#else
constexpr bool kOwnAllocator = true;
#endif

constexpr size_t kBlock = 64u << 20;

// A block that is really resident: every page written.
std::unique_ptr<char[]> touched(size_t bytes) {
    std::unique_ptr<char[]> p(new char[bytes]);
    std::memset(p.get(), 1, bytes);
    return p;
}

TEST(MemoryBreakdown, PartsAddUpAndFollowABlockInAndOut) {
    const MemoryBreakdown before = takeMemoryBreakdown(3 << 20, 1 << 20);
    EXPECT_EQ(before.driverKb + before.otherFilesKb + before.anonymousKb, before.residentKb);
    EXPECT_GT(before.otherFilesKb, 0u) << "the test program's own code is a mapped file";
    EXPECT_EQ(before.texturesKb, 3u << 10) << "passed through as given";
    EXPECT_EQ(before.soundsKb, 1u << 10);
    EXPECT_GE(before.threads, 1);
    // Two ways of reading the same figure.
    EXPECT_NEAR(static_cast<double>(residentKb()), static_cast<double>(before.residentKb), 4096.0);
    EXPECT_GE(peakResidentKb(), residentKb());

    auto block = touched(kBlock);
    const MemoryBreakdown with = takeMemoryBreakdown(0, 0);
    EXPECT_GE(with.anonymousKb, before.anonymousKb + (kBlock >> 10) * 9 / 10);
    EXPECT_GE(peakResidentKb(), with.residentKb - 4096);
    if (kOwnAllocator) {
        EXPECT_GE(with.mallocUsedKb, before.mallocUsedKb + (kBlock >> 10));
        EXPECT_GE(with.arenas, 1);
    }
    block.reset();
    if (kOwnAllocator) {
        const MemoryBreakdown after = takeMemoryBreakdown(0, 0);
        EXPECT_LE(after.anonymousKb + (kBlock >> 10) * 9 / 10, with.anonymousKb) << "a freed large block goes back";
    }
}

TEST(MemoryWatch, KeepsTheFrameThatLeftTheMostResident) {
    MemoryWatch watch;
    watch.afterFrame(0, "Policy", 1 << 20, 0);
    {
        auto block = touched(kBlock);
        watch.afterFrame(1, "enter:MainMenu", 5 << 20, 0);
    }
    watch.afterFrame(2, "MainMenu", 2 << 20, 0);
    EXPECT_GE(watch.atPeak().anonymousKb, (kBlock >> 10) * 9 / 10);
    if (kOwnAllocator) {
        EXPECT_EQ(watch.peakFrame(), 1u);
        EXPECT_EQ(watch.peakScene(), "enter:MainMenu");
        EXPECT_EQ(watch.atPeak().texturesKb, 5u << 10);
    } else {
        EXPECT_GE(watch.peakFrame(), 1u) << "the freed block stays in quarantine, resident";
    }
}

double field(json_t* o, const char* key) {
    json_t* v = json_object_get(o, key);
    EXPECT_TRUE(json_is_number(v)) << key;
    return json_number_value(v);
}

// Headless with EGL, and logic only: the driver's share is what the GL
// driver brings, and the scenes' rows carry their resident memory.
TEST(HostMemoryStats, HeadlessRunReportsThePeakAndItsBreakdown) {
    double driverMb[2] = {0, 0};
    const char* views[2] = {"--headless", "--no-render"};
    for (int i = 0; i < 2; ++i) {
        const std::string dir = tt::test::freshDir(std::to_string(i));
        tt::test::e2e::HostRun r;
        tt::test::e2e::runHost(r, dir, "at 3 quit\n", std::string(views[i]) + " --stats " + dir + "stats.json");
        ASSERT_EQ(r.status, 0) << r.err;
        json_error_t je;
        json_t* stats = json_load_file((dir + "stats.json").c_str(), 0, &je);
        ASSERT_TRUE(stats) << je.text;
        json_t* mem = json_object_get(stats, "memory");
        ASSERT_TRUE(json_is_object(mem));
        const double rss = field(mem, "rss_mb");
        EXPECT_GT(rss, 0);
        EXPECT_GE(field(mem, "peak_rss_mb"), rss - 1);
        EXPECT_NEAR(field(mem, "driver_mb") + field(mem, "other_files_mb") + field(mem, "anonymous_mb"), rss, 0.01);
        EXPECT_GE(field(mem, "threads"), 1);
        EXPECT_NE(std::string(json_string_value(json_object_get(mem, "peak_scene"))), "");
        driverMb[i] = field(mem, "driver_mb");
        if (i == 0) {
            EXPECT_GT(field(mem, "textures_mb"), 0) << "the splash's pictures are uploaded";
        }
        json_t* splash = json_object_get(json_object_get(stats, "scenes"), "Splash");
        ASSERT_TRUE(json_is_object(splash));
        EXPECT_GT(field(splash, "rss_mb_max"), 0);
        EXPECT_LE(field(splash, "rss_mb_max"), field(mem, "peak_rss_mb") + 1);
        json_decref(stats);
    }
    EXPECT_GT(driverMb[0], driverMb[1] + 10) << "the rasterizer and its compiler are loaded only with a GL context";
}

}  // namespace
