#pragma once
// Counts the pb::log lines written while it lives, so an entry can check that
// refused input gave exactly one diagnostic line. One at a time.
#include <string>

#include "engine/base/Log.h"

namespace ttfuzz {

class LogLineCount {
public:
    LogLineCount() {
        lines() = 0;
        last().clear();
        pb::setLogSink([](const std::string& line) {
            ++lines();
            last() = line;
        });
    }
    ~LogLineCount() { pb::setLogSink(nullptr); }
    LogLineCount(const LogLineCount&) = delete;
    LogLineCount& operator=(const LogLineCount&) = delete;

    int count() const { return lines(); }
    const std::string& lastLine() const { return last(); }

private:
    static int& lines() {
        static int n = 0;
        return n;
    }
    static std::string& last() {
        static std::string s;
        return s;
    }
};

}  // namespace ttfuzz
