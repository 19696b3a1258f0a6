// The checks every activity shares, run on the rows each activity's file adds
// (see ActivityRows.h).
#include "e2e/ActivityRows.h"

#include <jansson.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace tt::test::e2e {
namespace {

// Three parameterized tests run a row's script through the host in a fresh folder and compare the
// trace with what the row expects. Each one stops unless the exit status is 0, so later mismatches
// come from a run that finished. The leaving and release tests share the event counts, while the
// playthrough also inspects the pictures written.
void expectCounts(const HostRun& r, const std::vector<EventCount>& counts) {
    // An n of 0 demands that the event never came. An empty field is no wildcard here, because
    // events() skips the field test only for a null pointer.
    for (const EventCount& c : counts)
        EXPECT_EQ(r.count(c.kind.c_str(), c.field.c_str(), c.value), c.n) << c.kind << " " << c.value;
}

}  // namespace

TEST_P(Playthrough, Committed) {
    const PlaythroughRow& row = GetParam();
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir, readFile(tt::test::sourceDir() + "/tests/e2e/scripts/" + row.script), "--headless", row.seed);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.scenes(), row.scenes);
    EXPECT_EQ(r.handPointer(), row.hand);
    // A failed ASSERT inside the check returns from the check alone, so the pictures are still
    // examined.
    if (row.check) row.check(r);
    // Each picture is a PNG of the whole 960 × 640 window (its header's width and height).
    auto be32 = [](const std::string& d, size_t at) {
        uint32_t v = 0;
        // Bytes 00 00 03 C0 give 3 * 256 + 192 = 960. Without the cast, a signed char C0 would
        // fill the upper bits with ones.
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(d[at + i]);
        return v;
    };
    for (const std::string& shot : row.shots) {
        const std::string data = readFile(dir + shot);
        // Stopping on a short or absent file also keeps the fixed offsets below inside the data.
        ASSERT_GT(data.size(), 1000u) << shot;
        EXPECT_EQ(data.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << shot;
        EXPECT_EQ(data.substr(12, 4), "IHDR") << shot;
        EXPECT_EQ(be32(data, 16), 960u) << shot;
        EXPECT_EQ(be32(data, 20), 640u) << shot;
    }
}

TEST_P(LeaveByButton, StoresTheHandAndGoesOn) {
    const LeaveRow& row = GetParam();
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir, row.script, "--no-render", row.seed);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.scenes(), row.scenes);
    EXPECT_EQ(r.handPointer(), row.hand);
    expectCounts(r, row.counts);
}

TEST_P(ReleasedOffTarget, GoesBackToItsRestPoint) {
    const ReleaseRow& row = GetParam();
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir, row.script, "--no-render");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const RestPoint& p : row.rests) {
        SCOPED_TRACE(p.ref);
        auto res = r.events("resolve", "ref", p.ref);
        // The exact count comes first so that the index below stays in range: with 2 resolves,
        // index 1 is the second drag's.
        ASSERT_EQ(res.size(), p.resolves);
        EXPECT_NEAR(HostRun::num(res[p.index], "x"), p.x, 0.5);
        if (!std::isnan(p.y)) {
            EXPECT_NEAR(HostRun::num(res[p.index], "y"), p.y, 0.5);
        }
    }
    expectCounts(r, row.counts);
    if (row.check) row.check(r);
}

}  // namespace tt::test::e2e
