// What every activity's end-to-end file checks the same way, as tables: the
// committed playthrough (scenes, stored hand, screenshots), leaving by home
// or next, and an item let go away from its target. The checks are written
// once (host_activity_rows_test.cpp); each activity file adds its rows with
// INSTANTIATE_TEST_SUITE_P beside its own scripts.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/HostRun.h"

namespace tt::test::e2e {

// The activity's own checks on a finished run.
using RunCheck = std::function<void(const HostRun& r)>;

// Events of a kind whose field has a value, and how many of them there must be.
struct EventCount {
    std::string kind, field, value;
    size_t n;
};

// A committed playthrough, tests/e2e/scripts/<script>, played headless with rendering.
struct PlaythroughRow {
    std::string name;
    std::string script;
    int seed = 7;
    std::vector<std::string> scenes;  // every scene class entered, in order
    std::vector<long long> hand;      // every value written to "HandPointerPosition"
    std::vector<std::string> shots;   // PNG files the run wrote, relative to its folder
    RunCheck check;                   // the activity's steps on the trace
};

// An activity left early (or after completion) by its home or next button.
struct LeaveRow {
    std::string name;
    std::string script;
    std::vector<std::string> scenes;
    std::vector<long long> hand;
    std::vector<EventCount> counts;  // what the leaving must (not) have set off
    int seed = 7;
};

// Where the next drag found a released item: its resolve number `index`
// (of `resolves` in all) of `ref` lies at x (and y, unless NaN).
struct RestPoint {
    std::string ref;
    size_t resolves;
    size_t index;
    double x;
    double y = NAN;
};

// A dragged item let go away from its target goes back to its rest point and
// its step stays open.
struct ReleaseRow {
    std::string name;
    std::string script;
    std::vector<RestPoint> rests;
    std::vector<EventCount> counts;
    RunCheck check;  // anything else the row needs (may be empty)
};

// Rows print as their name in test output.
inline void PrintTo(const PlaythroughRow& row, std::ostream* os) { *os << row.name; }
inline void PrintTo(const LeaveRow& row, std::ostream* os) { *os << row.name; }
inline void PrintTo(const ReleaseRow& row, std::ostream* os) { *os << row.name; }

// The row's name as a test name.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return info.param.name;
    }
};

class Playthrough : public ::testing::TestWithParam<PlaythroughRow> {};
class LeaveByButton : public ::testing::TestWithParam<LeaveRow> {};
class ReleasedOffTarget : public ::testing::TestWithParam<ReleaseRow> {};

}  // namespace tt::test::e2e
