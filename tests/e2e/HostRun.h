// Runs the host binary on a script in its own folder and reads back what it
// left: exit status, stdout, stderr and the trace, one JSON event a line.
#pragma once
#include <gtest/gtest.h>
#include <jansson.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/renderer/Image.h"
#include "support/TestEnv.h"

namespace tt::test::e2e {

struct HostRun {
    int status = -1;
    std::string err, out;
    std::vector<json_t*> trace;

    HostRun() = default;
    HostRun(const HostRun&) = delete;
    HostRun& operator=(const HostRun&) = delete;
    ~HostRun() {
        for (auto* j : trace) json_decref(j);
    }

    static std::string str(json_t* j, const char* f) {
        const char* v = json_string_value(json_object_get(j, f));
        return v ? v : "";
    }
    static double num(json_t* j, const char* f) { return json_number_value(json_object_get(j, f)); }
    static double t(json_t* j) { return num(j, "t"); }

    // Events of a kind whose field equals value (no field: every event of the kind).
    std::vector<json_t*> events(const char* kind, const char* field = nullptr, const std::string& value = "") const {
        std::vector<json_t*> out;
        for (auto* j : trace) {
            if (str(j, "event") != kind) continue;
            if (field && str(j, field) != value) continue;
            out.push_back(j);
        }
        return out;
    }
    size_t count(const char* kind, const char* field, const std::string& value) const {
        return events(kind, field, value).size();
    }
    // Like count, but only events whose time is in [from, to).
    size_t countWithin(const char* kind, const char* field, const std::string& value, double from = 0,
                       double to = 1e9) const {
        size_t n = 0;
        for (auto* j : events(kind, field, value))
            if (t(j) >= from && t(j) < to) ++n;
        return n;
    }
    // Index of the first matching event at or after `from` (no field: any of the kind), or -1.
    long find(size_t from, const std::string& kind, const char* field, const std::string& value) const {
        for (size_t i = from; i < trace.size(); ++i)
            if (str(trace[i], "event") == kind && (!field || str(trace[i], field) == value))
                return static_cast<long>(i);
        return -1;
    }
    long findKind(size_t from, const char* kind) const { return find(from, kind, nullptr, ""); }

    // One expected event: its kind and a field with its value (an empty field: any event of the kind).
    struct Step {
        std::string kind, field, value;
    };
    // Each step found after the one before, the first after index `after`; names the first missing one.
    ::testing::AssertionResult inOrder(long after, const std::vector<Step>& steps) const {
        for (const auto& s : steps) {
            const long next = find(static_cast<size_t>(after + 1), s.kind, s.field.empty() ? nullptr : s.field.c_str(),
                                   s.value);
            if (next < 0) return ::testing::AssertionFailure() << "missing, or out of order: " << s.kind << " " << s.value;
            after = next;
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<std::string> scenes() const {
        std::vector<std::string> out;
        for (auto* j : events("scene")) out.push_back(str(j, "class"));
        return out;
    }
    // Every value written to "HandPointerPosition", in order.
    std::vector<long long> handPointer() const {
        std::vector<long long> out;
        for (auto* j : events("store", "key", "HandPointerPosition"))
            out.push_back(json_integer_value(json_object_get(j, "value")));
        return out;
    }
    // Time of the only animation of that name (fails the test otherwise).
    double onlyAnimation(const std::string& name) const {
        auto a = events("animation", "name", name);
        EXPECT_EQ(a.size(), 1u) << name;
        return a.empty() ? -1 : t(a[0]);
    }
};

// The largest difference of a channel between two PNG files, or -1 when
// either does not decode or their sizes differ.
inline int largestDifference(const std::string& a, const std::string& b) {
    pb::Image ia, ib;
    if (!ia.initWithFile(a) || !ib.initWithFile(b) || ia.getWidth() != ib.getWidth() ||
        ia.getHeight() != ib.getHeight())
        return -1;
    int most = 0;
    for (size_t i = 0; i < ia.getData().size(); ++i)
        most = std::max(most, std::abs(ia.getData()[i] - ib.getData()[i]));
    return most;
}

inline std::string quote(const std::string& s) { return "'" + s + "'"; }

inline std::string readFile(const std::string& p) {
    std::stringstream s;
    s << std::ifstream(p).rdbuf();
    return s.str();
}

// The lines of a committed playthrough (tests/e2e/scripts/<file>) whose time
// is before `before`, without its screenshots.
inline std::string upTo(const std::string& file, double before) {
    std::istringstream in(readFile(tt::test::sourceDir() + "/tests/e2e/scripts/" + file));
    std::string line, out;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string at;
        double t = 0;
        if (!(words >> at >> t) || at != "at" || t >= before) continue;
        if (line.find(" screenshot ") != std::string::npos) continue;
        out += line + "\n";
    }
    return out;
}

// The host binary and its assets: this build's, or another build's named by
// TT_HOST_BIN and TT_HOST_ASSETS (to run the same scripts against it).
inline std::string hostBin() {
    const char* other = std::getenv("TT_HOST_BIN");
    return other && *other ? other : TT_HOST_BIN;
}
inline std::string hostAssets() {
    const char* other = std::getenv("TT_HOST_ASSETS");
    return other && *other ? other : tt::test::assetsDir();
}

// Runs the host with dir as its cwd and writable folder, the given extra options and seed.
inline void runHost(HostRun& r, const std::string& dir, const std::string& script, const std::string& extra,
                    int seed = 7) {
    const std::string scriptPath = dir + "script.txt";
    std::ofstream(scriptPath) << script;
    const std::string cmd = "cd " + quote(dir) + " && " + quote(hostBin()) + " --assets " +
                            quote(hostAssets()) + " --fast --seed " + std::to_string(seed) + " --writable " +
                            quote(dir + "w") + " --trace " + quote(dir + "trace.jsonl") + " --script " +
                            quote(scriptPath) + " " + extra + " >" + quote(dir + "out.txt") + " 2>" +
                            quote(dir + "err.txt");
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = readFile(dir + "err.txt");
    r.out = readFile(dir + "out.txt");
    std::ifstream in(dir + "trace.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        json_error_t je;
        json_t* j = json_loads(line.c_str(), 0, &je);
        ASSERT_TRUE(j) << "trace line is not JSON: " << line;
        r.trace.push_back(j);
    }
}

}  // namespace tt::test::e2e
