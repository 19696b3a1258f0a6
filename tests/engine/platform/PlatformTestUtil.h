/*
 * Helpers for tests of code that works on other threads or reports through logs and trace files.
 * Two waits poll a condition until a deadline, one of them also running the tasks posted to the
 * main thread. The log capture gathers lines in shared static storage, and the trace reader parses
 * a finished file of JSON lines for lookup by event kind.
 */
#pragma once
#include <jansson.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/TaskQueue.h"

namespace tt::test {

// Runs posted main-thread tasks until pred holds or the deadline passes.
inline bool pumpUntil(const std::function<bool()>& pred, double seconds = 20.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Tasks run before the check, so a condition set by a task is seen in the same pass.
        pb::TaskQueue::getInstance()->runPending();
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last round after the deadline, so the condition is tried at least once even with zero
    // seconds.
    pb::TaskQueue::getInstance()->runPending();
    return pred();
}

// Waits without running main-thread tasks.
inline bool waitFor(const std::function<bool()>& pred, double seconds = 20.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition comes before the deadline check, so one that already holds succeeds whatever
    // the time limit.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline void pumpFor(double seconds) {
    // The condition never holds, so the whole time is used up.
    pumpUntil([] { return false; }, seconds);
}

// Collects pb::log lines while alive (stderr stays quiet).
class LogCapture {
public:
    LogCapture() {
        // The storage is static, so lines of an earlier capture would otherwise show up in this
        // one. Only one capture may be alive at a time.
        lines().clear();
        pb::setLogQuiet(true);
        pb::setLogSink(&LogCapture::sink);
    }
    ~LogCapture() {
        pb::setLogSink(nullptr);
        pb::setLogQuiet(false);
    }
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // logging.
    std::vector<std::string> get() {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }
    // Counts lines that contain the text, not the number of times it occurs.
    size_t count(const std::string& needle) {
        size_t n = 0;
        for (auto& l : get())
            if (l.find(needle) != std::string::npos) ++n;
        return n;
    }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> v;
        return v;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static void sink(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex());
        lines().push_back(line);
    }
};

// Parsed trace lines (null entries for lines that are not JSON objects).
struct TraceLines {
    std::vector<json_t*> lines;
    explicit TraceLines(const std::string& path) {
        std::ifstream in(path);
        std::string l;
        while (std::getline(in, l)) {
            json_error_t err;
            json_t* j = json_loadb(l.data(), l.size(), JSON_ALLOW_NUL, &err);
            lines.push_back(j && json_is_object(j) ? j : nullptr);
        }
    }
    ~TraceLines() {
        for (auto* j : lines)
            if (j) json_decref(j);
    }
    // The results are borrowed and stay valid only as long as this object lives.
    std::vector<json_t*> ofKind(const std::string& kind) const {
        std::vector<json_t*> out;
        for (auto* j : lines)
            if (j && str(j, "event") == kind) out.push_back(j);
        return out;
    }
    static std::string str(json_t* o, const char* key) {
        // A missing key or a value that is not a string gives an empty string.
        const char* s = json_string_value(json_object_get(o, key));
        return s ? s : "";
    }
};

}  // namespace tt::test
