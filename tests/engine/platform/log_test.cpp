// Log levels: the shown level filters what reaches standard error, the
// mirror (the trace) gets every line, and a record is always one line.
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/platform/PlatformTestUtil.h"

namespace {

struct LevelCase {
    pb::LogLevel shown;
    // Errors and warnings carry a prefix on standard error, while info and debug lines appear
    // bare.
    const char* expected;  // stderr for one line of each level
};

TEST(Log, ShownLevelFiltersStderrOnlyAndTheMirrorKeepsEverything) {
    const LevelCase cases[] = {
        {pb::LogLevel::Error, "error: e\n"},
        {pb::LogLevel::Warning, "error: e\nwarning: w\n"},
        {pb::LogLevel::Debug, "error: e\nwarning: w\ni\nd\n"},
    };
    // The shown level is global, so it is saved here and put back at the end for the tests that
    // follow.
    const pb::LogLevel before = pb::logShownLevel();
    for (const auto& c : cases) {
        // Static, so that the sink can reach it without a capture. It therefore outlives each
        // round and has to be cleared.
        static std::vector<std::string> mirrored;
        mirrored.clear();
        pb::setLogSink([](const std::string& line) { mirrored.push_back(line); });
        pb::setLogShownLevel(c.shown);
        testing::internal::CaptureStderr();
        pb::logError("e");
        pb::logWarning("w");
        pb::logInfo("i");
        pb::log("d");
        const std::string err = testing::internal::GetCapturedStderr();
        pb::setLogSink(nullptr);
        EXPECT_EQ(err, c.expected) << pb::logLevelName(c.shown);
        // The same four lines are expected at each shown level, and without the prefixes that
        // standard error gets.
        EXPECT_EQ(mirrored, (std::vector<std::string>{"e", "w", "i", "d"}));
    }
    pb::setLogShownLevel(before);
}

TEST(Log, MultiLineTextBecomesOneRecord) {
    tt::test::LogCapture logs;
    // The inner line break becomes " / " and the two trailing ones vanish. In the next call "\r\n"
    // counts as one break, not two.
    pb::logError("GLProgram: build failed: %s", "0:3: error one\n0:7: error two\n\n");
    pb::logLine(pb::LogLevel::Warning, "verdict\r\nrow 2\r\n");
    EXPECT_EQ(logs.get(), (std::vector<std::string>{"GLProgram: build failed: 0:3: error one / 0:7: error two",
                                                     "verdict / row 2"}));
}

TEST(Log, APlatformOutputReceivesEveryLevel) {
    static std::vector<std::pair<pb::LogLevel, std::string>> got;
    got.clear();
    pb::setLogOutput([](pb::LogLevel level, const std::string& line) { got.push_back({level, line}); });
    pb::log("scene 1");
    pb::logWarning("w");
    pb::setLogOutput(nullptr);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(pb::LogLevel::Debug, std::string("scene 1")));
    // The level travels beside the text, so the line is "w" and not "warning: w". Plain pb::log
    // arrives as Debug.
    EXPECT_EQ(got[1], std::make_pair(pb::LogLevel::Warning, std::string("w")));
}

}  // namespace
