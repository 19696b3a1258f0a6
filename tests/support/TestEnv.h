#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace tt::test {

// A fresh directory unique to this process and test case.
inline std::string freshDir(const std::string& tag = "") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "global";
    for (auto& c : name) if (c == '/') c = '_';
    auto base = std::filesystem::temp_directory_path() / ("tt-test-" + std::to_string(::getpid()));
    auto dir = base / (name + tag);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

// The test command sets TT_TEST_REQUIRE_ALL=1: there, a missing tool, asset
// build or GL context is a failure, not a reason to skip.
inline bool everythingRequired() {
    const char* v = std::getenv("TT_TEST_REQUIRE_ALL");
    return v && std::string(v) == "1";
}

inline std::string sourceDir() { return TT_SOURCE_DIR; }
inline std::string binaryDir() { return TT_BINARY_DIR; }
inline std::string assetsDir() { return TT_ASSET_DIR; }

// The committed inputs of one fuzz target (fuzz/corpus/<target>): file name and bytes.
inline std::vector<std::pair<std::string, std::string>> fuzzCorpus(const char* target) {
    std::vector<std::pair<std::string, std::string>> out;
    auto dir = std::filesystem::path(sourceDir()) / "fuzz" / "corpus" / target;
    if (!std::filesystem::is_directory(dir)) return out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out.emplace_back(e.path().filename().string(),
                         std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    return out;
}

class Environment : public ::testing::Environment {
public:
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("tt-test-" + std::to_string(::getpid())), ec);
    }
};

}  // namespace tt::test

// Skips when run by hand without the thing a test needs; fails in the test command.
#define TT_SKIP_UNLESS_REQUIRED(why)                                              \
    do {                                                                          \
        if (::tt::test::everythingRequired()) {                                   \
            GTEST_FAIL() << (why) << " (TT_TEST_REQUIRE_ALL=1 says it must be here)"; \
        } else {                                                                  \
            GTEST_SKIP() << (why);                                                \
        }                                                                         \
    } while (0)
