#pragma once
// Shared bits of the layout tests: log capture and an asset folder per test.
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/files/FileUtils.h"
#include "support/TestEnv.h"

namespace tt::test {

inline std::vector<std::string>& capturedLog() {
    static std::vector<std::string> lines;
    return lines;
}

// Captures pb::log lines for the test's lifetime and points FileUtils at a fresh folder.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        capturedLog().clear();
        pb::setLogQuiet(true);
        pb::setLogSink([](const std::string& line) { capturedLog().push_back(line); });
        dir = freshDir();
        pb::FileUtils::getInstance()->setAssetRoot(dir);
    }
    void TearDown() override {
        pb::setLogSink(nullptr);
        pb::setLogQuiet(false);
    }
    int logLinesContaining(const std::string& text) const {
        int n = 0;
        for (const auto& l : capturedLog())
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }
    std::string dir;
};

}  // namespace tt::test
