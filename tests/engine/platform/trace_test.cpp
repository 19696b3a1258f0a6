/*
 * Checks the trace writer from the outside: each test opens a trace on a fresh path, emits events,
 * closes it and reads the file back as JSON, one object per line. An event is built by chaining
 * typed fields and ends with emit. The trace, its clock and the log mirror are shared static
 * state, so the file is read only after close and the fixture resets all three.
 */
#include "engine/platform/trace/Trace.h"

#include <jansson.h>
#include <gtest/gtest.h>

#include <thread>

#include "engine/base/Log.h"
#include "support/TestEnv.h"
#include "tests/engine/platform/PlatformTestUtil.h"

using pb::Trace;
using tt::test::TraceLines;

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override { path = tt::test::freshDir() + "trace.jsonl"; }
    void TearDown() override {
        Trace::setLogMirror(false);
        Trace::close();
        // A test's clock reads a local variable by reference, so it must not stay installed once
        // the test has ended.
        Trace::setClock(nullptr);
    }
    std::string path;
};

TEST_F(TraceTest, OffUntilOpenedAndWritesNothingWhenOff) {
    EXPECT_FALSE(Trace::enabled());
    Trace::event("sound").str("file", "a.mp3").emit();
    ASSERT_TRUE(Trace::open(path));
    EXPECT_TRUE(Trace::enabled());
    Trace::close();
    // The file exists by now, so an event that slipped through after close would show up in it.
    Trace::event("sound").str("file", "b.mp3").emit();
    TraceLines t(path);
    EXPECT_TRUE(t.lines.empty());
}

TEST_F(TraceTest, TimeFromClockRoundedToMillisecondsAndFieldsTyped) {
    ASSERT_TRUE(Trace::open(path));
    double now = 0.4;
    Trace::setClock([&] { return now; });
    Trace::event("sound").str("file", "sounds/click.mp3").boolean("loop", false).num("id", 7u).emit();
    // The clock reads this variable, so assigning it moves trace time. 1.23456 is written as
    // 1.235, rounded up at the third decimal rather than cut to 1.234.
    now = 1.23456;
    Trace::event("music").str("action", "volume").num("volume", 0.5).emit();
    now = 6.4;
    Trace::event("scene").str("class", "MainMenu").emit();
    Trace::close();

    TraceLines t(path);
    ASSERT_EQ(t.lines.size(), 3u);
    for (auto* j : t.lines) ASSERT_NE(j, nullptr);
    EXPECT_DOUBLE_EQ(json_real_value(json_object_get(t.lines[0], "t")), 0.4);
    EXPECT_EQ(TraceLines::str(t.lines[0], "event"), "sound");
    EXPECT_TRUE(json_is_false(json_object_get(t.lines[0], "loop")));
    EXPECT_EQ(json_integer_value(json_object_get(t.lines[0], "id")), 7);
    EXPECT_DOUBLE_EQ(json_real_value(json_object_get(t.lines[1], "t")), 1.235);
    EXPECT_DOUBLE_EQ(json_real_value(json_object_get(t.lines[1], "volume")), 0.5);

    // The text itself stays short: 6.4, not 6.4000000000000004.
    std::ifstream in(path);
    std::string l1, l2, l3;
    std::getline(in, l1);
    std::getline(in, l2);
    std::getline(in, l3);
    EXPECT_EQ(l3, R"({"t":6.4,"event":"scene","class":"MainMenu"})");
}

TEST_F(TraceTest, HostileTextStaysOneValidLine) {
    ASSERT_TRUE(Trace::open(path));
    // The second case gives its length, 12, because building a string from a plain literal would
    // stop at the zero byte after four characters.
    const std::string cases[] = {
        "quote \" backslash \\ newline \n tab \t",
        std::string("nul \0 inside", 12),
        "\x01\x1f control",
        "caf\xc3\xa9 \xf0\x9f\x8d\x95",  // UTF-8 kept
        "bad \xff\xfe utf8 \xc3",       // malformed bytes replaced
    };
    for (const auto& c : cases) Trace::event("bridge-out").str("json", c).emit();
    Trace::close();
    TraceLines t(path);
    ASSERT_EQ(t.lines.size(), std::size(cases));
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_NE(t.lines[i], nullptr) << i;
        json_t* v = json_object_get(t.lines[i], "json");
        // Uses the stored length, since reading the value as a C string would lose everything
        // after the embedded zero byte.
        EXPECT_EQ(std::string(json_string_value(v), json_string_length(v)), cases[i]) << i;
    }
    ASSERT_NE(t.lines[4], nullptr);
    // Each malformed byte becomes its own U+FFFD (EF BF BD): two for FF and FE, and one for C3, a
    // lead byte with nothing after it.
    EXPECT_EQ(TraceLines::str(t.lines[4], "json"), "bad \xef\xbf\xbd\xef\xbf\xbd utf8 \xef\xbf\xbd");
}

TEST_F(TraceTest, ConcurrentWritersNeverInterleave) {
    ASSERT_TRUE(Trace::open(path));
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([k] {
            for (int i = 0; i < 500; ++i)
                Trace::event("http").str("url", std::string(200, char('a' + k))).num("status", i).emit();
        });
    for (auto& th : threads) th.join();
    Trace::close();
    TraceLines t(path);
    // 4 threads times 500 events. A line split or joined by another thread would change this count
    // or fail to parse.
    ASSERT_EQ(t.lines.size(), 2000u);
    for (auto* j : t.lines) ASSERT_NE(j, nullptr);
}

TEST_F(TraceTest, LogLinesMirroredAsLogEvents) {
    ASSERT_TRUE(Trace::open(path));
    Trace::setLogMirror(true);
    pb::setLogQuiet(true);
    // Logged while quiet is on, so this also shows that quieting the log does not stop the mirror.
    pb::log("scene %d", 1);
    pb::setLogQuiet(false);
    Trace::setLogMirror(false);
    pb::log("not mirrored");
    Trace::close();
    TraceLines t(path);
    auto logs = t.ofKind("log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(TraceLines::str(logs[0], "text"), "scene 1");
}
