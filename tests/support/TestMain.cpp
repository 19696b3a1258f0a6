// Test entry: each test gets its own writable directory (see TestEnv.h) so
// ctest -j can run binaries and cases in parallel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "support/TestEnv.h"

int main(int argc, char** argv) {
    // Anything that falls back to the per-user data folder lands in this
    // process's own temporary folder, never in the user's home.
    auto xdg = std::filesystem::temp_directory_path() / ("tt-test-" + std::to_string(::getpid())) / "xdg-data";
    std::filesystem::create_directories(xdg);
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tt::test::Environment());
    return RUN_ALL_TESTS();
}
