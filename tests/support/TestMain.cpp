// Test entry: each test gets its own writable directory (see TestEnv.h) so
// ctest -j can run binaries and cases in parallel.
#include <gtest/gtest.h>

#include "support/TestEnv.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tt::test::Environment());
    return RUN_ALL_TESTS();
}
