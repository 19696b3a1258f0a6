#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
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

inline std::string sourceDir() { return TT_SOURCE_DIR; }
inline std::string binaryDir() { return TT_BINARY_DIR; }
inline std::string assetsDir() { return TT_ASSET_DIR; }

class Environment : public ::testing::Environment {
public:
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("tt-test-" + std::to_string(::getpid())), ec);
    }
};

}  // namespace tt::test
