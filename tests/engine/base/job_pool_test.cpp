// The shared job pool's size: the cores the process may run on, not the
// machine's, so a process held to two cores keeps one for its main thread.
#include "engine/base/JobPool.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

using namespace pb;

TEST(JobPool, CountsOnlyTheCoresTheProcessMayRunOn) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(JobPool::usableCores(), static_cast<size_t>(CPU_COUNT(&all)));
    if (CPU_COUNT(&all) < 3) GTEST_SKIP() << "fewer than three cores to choose two from";

    // A thread of its own, so the test's own affinity stays as it was.
    size_t held = 0;
    std::thread([&] {
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; ++c)
            if (CPU_ISSET(c, &all)) {
                CPU_SET(c, &two);
                ++n;
            }
        if (sched_setaffinity(0, sizeof two, &two) == 0) held = JobPool::usableCores();
    }).join();
    EXPECT_EQ(held, 2u);
}
