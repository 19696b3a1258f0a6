// The host's script language: parsing with line-numbered errors, and the
// per-frame input a command turns into.
#include "host/desktop/Script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e/HostRun.h"
#include "host/desktop/Options.h"
#include "host/desktop/RandomPlay.h"
#include "host/desktop/ScriptPlayer.h"
#include "host/desktop/TouchFilter.h"

using namespace tt::host;

namespace {

// One row of the malformed-script table: the script text, the 1-based line the parser must blame,
// and a piece of the message. The needle is matched as a substring, so the rest of a message can
// be reworded without touching the table.
struct BadLine {
    const char* text;
    int line;
    const char* needle;  // part of the message
};

TEST(HostScript, MalformedLinesNameTheirLine) {
    const BadLine cases[] = {
        {"at 1 tap 10 20\nat x tap 1 2\n", 2, "bad time"},
        {"at 1 tap 10\n", 1, "missing y"},
        {"# c\n\nat 1 jump 1 2\n", 3, "unknown command"},
        {"at 1 drag 1 2 3 4\n", 1, "SECONDS"},
        {"at 1 drag 1 2 3 4 0\n", 1, "drag duration"},
        {"at 1 rub @a @b -3\n", 1, "rub count"},
        {"at 1 key home\n", 1, "key back"},
        {"at 1 tap 1 2 3\n", 1, "unexpected"},
        {"tap 1 2\n", 1, "expected 'at"},
        {"at 1 tap @\n", 1, "bad node reference"},
        {"at 1 tap @a//b\n", 1, "empty name"},
        {"at 1 tap @#x/b\n", 1, "#TAG may only end"},
        {"at 1 tap @a/#z\n", 1, "bad tag"},
        {"at 1 expect @a shown\n", 1, "visible, hidden or absent"},
        {"at -1 quit\n", 1, "bad time"},
        // Gestures too long to build in memory, or to count in frames.
        {"at 1 rub @a @b 1000000000\n", 1, "rub count"},
        {"at 1 rub @a @b 18001\n", 1, "rub count"},
        {"at 1 drag 1 2 3 4 100000000\n", 1, "at most 600"},
        {"at 1 when remote\n", 1, "node reference"},
        {"at 1 when @remote 0\n", 1, "bad when timeout"},
        {"at 1 random 0 5\n", 1, "random duration"},
        {"at 1 random 30\n", 1, "random seed"},
        {"at 1 random 30 -2\n", 1, "random seed"},
        {"at 1 random 30 4294967296\n", 1, "random seed"},
        {"at 1 random 30 5 6\n", 1, "unexpected"},
    };
    for (const auto& c : cases) {
        // Fresh output objects for each row, so that a line or message left by the previous row
        // cannot satisfy the checks.
        std::vector<ScriptCommand> cmds;
        ParseError err;
        EXPECT_FALSE(parseScript(c.text, cmds, err)) << c.text;
        EXPECT_EQ(err.line, c.line) << c.text;
        EXPECT_NE(err.message.find(c.needle), std::string::npos) << c.text << " -> " << err.message;
        // rfind with position 0 can match only at the very start, so this tests a prefix: for the
        // first row the formatted text must begin with "s.txt:2: ".
        EXPECT_EQ(err.format("s.txt").rfind("s.txt:" + std::to_string(c.line) + ": ", 0), 0u);
    }
}

TEST(HostScript, ParsesEveryCommandAndReferenceForm) {
    // The lines are out of time order on purpose: the rub at 3 s is the fifth line but must come
    // out first. The text also covers a trailing comment, a whole line commented out, a CRLF
    // ending, and a '#' inside a reference ("@grid/#7"), which must not start a comment.
    const std::string text =
        "at 7.5 tap 480 320   # comment after a space\n"
        "#at 1 quit\n"
        "at 9 drag 100 100 @dummyShirt 0.5\n"
        "at 12 key back\r\n"
        "at 3 rub @btns/1 @grid/#7 240\n"
        "at 14 screenshot menu.png\n"
        "at 15 tap @=next.png\n"
        "at 16 wait-for @remote 4\n"
        "at 17 expect @tickBtn hidden\n"
        "at 20 quit\n";
    std::vector<ScriptCommand> c;
    ParseError err;
    ASSERT_TRUE(parseScript(text, c, err)) << err.message;
    // Ten lines, less the one commented out. The assertion is fatal because the checks below index
    // up to c[8].
    ASSERT_EQ(c.size(), 9u);
    // Sorted by time; lines keep their numbers.
    EXPECT_EQ(c[0].kind, ScriptCommand::Kind::Rub);
    EXPECT_EQ(c[0].line, 5);
    EXPECT_EQ(c[0].a.ref.kind, NodeRef::Kind::Path);
    // Path parts stay strings even when they look like numbers, so "@btns/1" ends in "1", while
    // the 7 of "@grid/#7" is parsed into a number and kept apart from the path.
    EXPECT_EQ(c[0].a.ref.path, (std::vector<std::string>{"btns", "1"}));
    EXPECT_EQ(c[0].b.ref.kind, NodeRef::Kind::Tag);
    EXPECT_EQ(c[0].b.ref.tag, 7);
    EXPECT_EQ(c[0].b.ref.path, (std::vector<std::string>{"grid"}));
    EXPECT_EQ(c[0].count, 240);
    EXPECT_EQ(c[1].kind, ScriptCommand::Kind::Tap);
    EXPECT_FLOAT_EQ(c[1].a.x, 480);
    EXPECT_FALSE(c[1].a.isRef);
    EXPECT_EQ(c[2].kind, ScriptCommand::Kind::Drag);
    EXPECT_TRUE(c[2].b.isRef);
    // A reference with a single part is a Name; one with a slash, like "@btns/1" above, is a Path.
    EXPECT_EQ(c[2].b.ref.kind, NodeRef::Kind::Name);
    EXPECT_DOUBLE_EQ(c[2].seconds, 0.5);
    EXPECT_EQ(c[3].kind, ScriptCommand::Kind::Key);
    EXPECT_EQ(c[4].file, "menu.png");
    EXPECT_EQ(c[5].a.ref.kind, NodeRef::Kind::Image);
    EXPECT_EQ(c[5].a.ref.image, "next.png");
    EXPECT_EQ(c[6].kind, ScriptCommand::Kind::WaitFor);
    // The same field that holds the drag's duration holds the timeout of a wait-for.
    EXPECT_DOUBLE_EQ(c[6].seconds, 4);
    EXPECT_EQ(c[7].expect, ScriptCommand::Expectation::Hidden);
    EXPECT_EQ(c[8].kind, ScriptCommand::Kind::Quit);
}

// Records what the player asks of the game, frame by frame.
class FakeHost : public ScriptHost {
public:
    // One recorded request, stamped with the frame in which it was made. Down, move and up carry
    // their design point; key back, screenshot and quit leave x and y at 0.
    struct Ev {
        int frame;
        char what;  // D M U K S Q
        float x, y;
    };
    std::vector<Ev> evs;
    // Set by the loop that drives the player before each step. The host does not advance it, so a
    // test with its own loop must set it too, or the events get a stale frame.
    int frame = 0;
    bool remoteVisible = false;
    // Knows one node: a reference whose last part is "remote" resolves to (430, 150), whatever
    // remoteVisible says. Anything else fails with the reference's own text in the error, which
    // the run-time failure test looks for.
    bool resolve(const NodeRef& ref, DesignPoint& p, std::string& error) override {
        if (ref.path.empty() || ref.path.back() != "remote") {
            error = "no node matches " + ref.text;
            return false;
        }
        p = {430, 150};
        return true;
    }
    // Keeps Absent (no such node) apart from Hidden (the node exists but is not shown). "remote"
    // is Hidden until a test sets remoteVisible, which is how a wait-for is held and then let go.
    RefState refState(const NodeRef& ref) override {
        if (ref.path.empty() || ref.path.back() != "remote") return RefState::Absent;
        return remoteVisible ? RefState::Visible : RefState::Hidden;
    }
    void touch(Phase ph, DesignPoint p) override {
        evs.push_back({frame, ph == Phase::Down ? 'D' : ph == Phase::Move ? 'M' : 'U', p.x, p.y});
    }
    void keyBack() override { evs.push_back({frame, 'K', 0, 0}); }
    // The request is recorded before the outcome is decided, so a failed screenshot leaves an 'S'
    // event as well. Files under "missing/" fail, standing in for a folder that does not exist.
    bool screenshot(const std::string& file, std::string& error) override {
        evs.push_back({frame, 'S', 0, 0});
        if (file.rfind("missing/", 0) != 0) return true;
        error = "No such file or directory";
        return false;
    }
    void quit() override { evs.push_back({frame, 'Q', 0, 0}); }
};

// Parses a script that is meant to be good. EXPECT is used because gtest's fatal assertions need a
// function returning void; after a parse error the test is marked failed but still goes on with
// whatever was parsed.
std::vector<ScriptCommand> parse(const std::string& text) {
    std::vector<ScriptCommand> c;
    ParseError err;
    EXPECT_TRUE(parseScript(text, c, err)) << err.message;
    return c;
}

// Runs the player for n frames of 1/30 s; returns false at the first failure.
bool runFrames(ScriptPlayer& p, FakeHost& h, int n) {
    // Each call starts again at frame 0 and time 0, so it cannot continue an earlier run of the
    // same player. The time is computed from the frame number instead of summed, so rounding
    // errors do not build up over long runs.
    for (int f = 0; f < n; ++f) {
        h.frame = f;
        if (!p.step(f / 30.0, 1 / 30.0)) return false;
    }
    return true;
}

// A finger at the frame's edge, as a touch screen treats it.
TEST(HostTouchFilter, DropsTouchesThatStartOutsideAndHoldsOthersOnTheEdge) {
    using P = ScriptHost::Phase;
    struct Ev {
        P phase;
        float x, y;
        bool passes;
        float ex, ey;  // where it arrives when it passes
    };
    // A case is a whole sequence of touches through one filter, because whether a move or an up
    // passes depends on how its down was treated.
    struct Case {
        const char* name;
        std::vector<Ev> evs;
    } cases[] = {
        {"inside", {{P::Down, 10, 20, true, 10, 20}, {P::Move, 30, 40, true, 30, 40}, {P::Up, 30, 40, true, 30, 40}}},
        {"starts below the frame",
         {{P::Down, 300, 726, false, 0, 0}, {P::Move, 300, 300, false, 0, 0}, {P::Up, 300, 300, false, 0, 0}}},
        {"starts left of it", {{P::Down, -1, 100, false, 0, 0}, {P::Up, 5, 100, false, 0, 0}}},
        {"leaves it", {{P::Down, 900, 600, true, 900, 600}, {P::Move, 1000, 700, true, 960, 640},
                       {P::Move, -20, 300, true, 0, 300}, {P::Up, 480, -5, true, 480, 0}}},
        {"on the edge", {{P::Down, 960, 0, true, 960, 0}, {P::Up, 960, 0, true, 960, 0}}},
        {"a dropped touch does not drop the next",
         {{P::Down, 480, 900, false, 0, 0}, {P::Up, 480, 900, false, 0, 0}, {P::Down, 480, 320, true, 480, 320},
          {P::Up, 480, 320, true, 480, 320}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new filter for a 960 by 640 frame in each case, so that no touch state carries over
        // from the case before.
        TouchFilter f(960, 640);
        for (const Ev& e : c.evs) {
            // The filter edits the point in place. A move to (1000, 700) in a touch that began
            // inside must come back as (960, 640), and one to (-20, 300) as (0, 300).
            DesignPoint p{e.x, e.y};
            ASSERT_EQ(f.pass(e.phase, p), e.passes);
            // A dropped touch is never delivered, so what the filter left in its point is not
            // checked.
            if (!e.passes) continue;
            EXPECT_FLOAT_EQ(p.x, e.ex);
            EXPECT_FLOAT_EQ(p.y, e.ey);
        }
    }
}

TEST(HostScript, TapIsDownThenUpInTheNextFrame) {
    FakeHost h;
    ScriptPlayer p(parse("at 0.1 tap 10 20\n"), h);
    ASSERT_TRUE(runFrames(p, h, 10));
    ASSERT_EQ(h.evs.size(), 2u);
    EXPECT_EQ(h.evs[0].what, 'D');
    EXPECT_EQ(h.evs[0].frame, 3);  // first frame whose time reaches 0.1
    EXPECT_EQ(h.evs[1].what, 'U');
    EXPECT_EQ(h.evs[1].frame, 4);
    // Finished only after the finger has been lifted; ten frames leave room for that.
    EXPECT_TRUE(p.finished());
}

TEST(HostScript, DragMovesOnceAFrameAndEndsOnTheEndPoint) {
    FakeHost h;
    ScriptPlayer p(parse("at 0 drag 0 0 300 30 0.5\n"), h);
    // 40 frames are more than the drag's 0.5 s needs, so a surplus move after the end point would
    // show up in the event count.
    ASSERT_TRUE(runFrames(p, h, 40));
    ASSERT_EQ(h.evs.size(), 1u + 15u + 1u);  // down, 15 moves (0.5 s at 30/s), up
    EXPECT_EQ(h.evs.front().what, 'D');
    for (int i = 1; i <= 15; ++i) {
        EXPECT_EQ(h.evs[i].what, 'M');
        EXPECT_EQ(h.evs[i].frame, i);
        // 300 units over 15 moves is 20 a frame: x is 20 in frame 1, 100 in frame 5 and 300 in
        // frame 15. The last move is thus already on the end point, and the up repeats it.
        EXPECT_NEAR(h.evs[i].x, 20.0f * i, 1e-3);
    }
    EXPECT_EQ(h.evs.back().what, 'U');
    EXPECT_FLOAT_EQ(h.evs.back().x, 300);
}

TEST(HostScript, RubGivesCountStrokesAroundTheSecondPoint) {
    FakeHost h;
    // Mixes the two forms of a point: the start is a node reference, the centre of the rubbing is
    // a pair of numbers, and the final 40 is the stroke count.
    ScriptPlayer p(parse("at 0 rub @remote 200 300 40\n"), h);
    ASSERT_TRUE(runFrames(p, h, 80));
    int moves = 0, strokes = 0;
    for (const auto& e : h.evs) moves += e.what == 'M';
    EXPECT_EQ(moves, ScriptPlayer::kRubApproachFrames + 40);
    // After the approach every move stays within the stroke box around (200, 300)...
    for (size_t i = 1 + ScriptPlayer::kRubApproachFrames; i < h.evs.size() - 1; ++i) {
        EXPECT_LE(std::abs(h.evs[i].x - 200), ScriptPlayer::kRubAmplitude + 1e-3);
        EXPECT_LE(std::abs(h.evs[i].y - 300), ScriptPlayer::kRubAmplitude);
        // ...and no two moves in a row are at the same point.
        if (h.evs[i].x != h.evs[i - 1].x) ++strokes;
    }
    // Each of the 40 moves must change x compared with the move before it. The first is compared
    // with the last move of the approach.
    EXPECT_EQ(strokes, 40);
    EXPECT_FLOAT_EQ(h.evs.front().x, 430);  // started on the node
    EXPECT_EQ(h.evs.back().what, 'U');
}

TEST(HostScript, WaitForHoldsLaterLinesAndShiftsThem) {
    FakeHost h;
    ScriptPlayer p(parse("at 0 wait-for @remote 5\nat 0.5 tap 1 1\n"), h);
    ASSERT_TRUE(runFrames(p, h, 30));  // 1 s: remote not yet visible
    // The tap was due at 0.5 s, frame 15, and 30 frames have passed. Nothing recorded means that
    // the wait really holds back the lines after it, and that waiting makes no touches itself.
    EXPECT_TRUE(h.evs.empty());
    h.remoteVisible = true;
    // Driven by hand because runFrames would start the clock at 0 again. Time has to run on from
    // frame 30 for the wait and the shifted tap to be measured correctly.
    for (int f = 30; f < 60; ++f) {
        h.frame = f;
        ASSERT_TRUE(p.step(f / 30.0, 1 / 30.0));
    }
    ASSERT_FALSE(h.evs.empty());
    EXPECT_EQ(h.evs[0].what, 'D');
    EXPECT_EQ(h.evs[0].frame, 45);  // 0.5 s after the node showed up at frame 30
}

// A host with one shown node ("@shown"), a few to touch, and a keep-out
// strip over the left edge (as home would be).
class SceneHost : public FakeHost {
public:
    // Adds the one visible node and leaves the rest to FakeHost, so "@remote" stays Hidden here.
    // Only the state is added: resolve() still fails for "@shown", so a script can test for it but
    // not tap it.
    RefState refState(const NodeRef& ref) override {
        if (!ref.path.empty() && ref.path.back() == "shown") return RefState::Visible;
        return FakeHost::refState(ref);
    }
    // The scene that random play sees: three nodes and a hint point, all to the right of a
    // keep-out strip 200 wide and as tall as the 640 frame. Since the strip spans the full height,
    // a test can check it by x alone.
    SceneView view() override {
        SceneView v;
        v.nodes = {{"a", {300, 300}, 40, 40, 0}, {"b", {600, 200}, 60, 30, 1}, {"c", {250, 500}, 30, 30, 1}};
        v.keepOut = {{0, 0, 200, 640}};
        v.hint = true;
        v.hintPoint = {700, 500};
        return v;
    }
};

TEST(HostScript, WhenSkipsItsStepAfterTheFingerIsUp) {
    SceneHost h;
    // Two conditions with opposite results. "@remote" never shows within its 0.5 s, so the tap at
    // (5, 5) is skipped; "@shown" is visible, so the tap at (7, 7) runs. The first condition falls
    // due at 0.1 s, while the 1 s drag still has the finger down.
    ScriptPlayer p(parse("at 0 drag 0 0 9 9 1\n"
                         "at 0.1 when @remote 0.5\n"
                         "at 0.2 tap 5 5\n"
                         "at 0.3 when @shown\n"
                         "at 0.4 tap 7 7\n"),
                   h);
    ASSERT_TRUE(runFrames(p, h, 90)) << p.error();
    EXPECT_TRUE(p.finished());
    // -1 means not seen, so a missing tap at (7, 7) fails the frame check below. Only the first up
    // is kept: it belongs to the drag, and the tap makes a later one.
    int up = -1, seven = -1;
    for (const auto& e : h.evs) {
        EXPECT_FALSE(e.what == 'D' && e.x == 5) << "the skipped step ran";
        if (e.what == 'U' && up < 0) up = e.frame;
        if (e.what == 'D' && e.x == 7) seven = e.frame;
    }
    EXPECT_EQ(up, 31);
    // Held until the finger was up (frame 31), 0.5 s of waiting (15 frames),
    // then the next step 0.1 s (3 frames) later: frame 49.
    EXPECT_NEAR(seven, 49, 1);
}

std::vector<FakeHost::Ev> randomRun(unsigned seed, int frames) {
    SceneHost h;
    ScriptPlayer p(parse("at 0 random 20 " + std::to_string(seed) + "\nat 0.5 tap 900 10\n"), h);
    EXPECT_TRUE(runFrames(p, h, frames)) << p.error();
    EXPECT_TRUE(p.finished());
    return h.evs;
}

TEST(HostScript, RandomIsFixedBySeedAndKeepsOffTheControls) {
    // 1200 frames are 40 s, well past the 20 s of random input and the closing tap. The same seed
    // is run twice and a neighbouring one once.
    const auto a = randomRun(5, 30 * 40);
    const auto b = randomRun(5, 30 * 40);
    const auto other = randomRun(6, 30 * 40);
    // Fatal, because the loop below uses the same index for both lists.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].frame, b[i].frame);
        EXPECT_EQ(a[i].what, b[i].what);
        // Exact equality on floats is meant: the same seed has to repeat the same values, not
        // merely close ones.
        EXPECT_EQ(a[i].x, b[i].x);
    }
    bool differs = a.size() != other.size();
    // The loop is entered only when the sizes are equal, so indexing the other run with i stays in
    // range.
    for (size_t i = 0; !differs && i < a.size(); ++i) differs = a[i].x != other[i].x || a[i].what != other[i].what;
    EXPECT_TRUE(differs);

    std::map<char, int> kinds;
    bool down = false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto& e = a[i];
        ++kinds[e.what];
        if (e.what == 'D' || e.what == 'M' || e.what == 'U') {
            // Applies to moves and ups as well as downs, so a drag may not stray towards the strip
            // after starting clear of it. The closing tap at x = 900 meets the bound too.
            EXPECT_GT(e.x, 200 + RandomPlay::kKeepOutMargin) << e.what << " at frame " << e.frame;
        }
        // One finger: down, moves, up.
        if (e.what == 'D') {
            EXPECT_FALSE(down) << "frame " << e.frame;
        } else if (e.what == 'M' || e.what == 'U') {
            EXPECT_TRUE(down) << "frame " << e.frame;
        }
        if (e.what == 'D') down = true;
        if (e.what == 'U') down = false;
    }
    EXPECT_FALSE(down);
    // Without this, a run that made no drags or no key presses would pass the checks above by
    // having nothing to check. A kind that never occurred reads as 0, because the map creates the
    // entry on access.
    for (char k : {'D', 'M', 'U', 'K'}) EXPECT_GT(kinds[k], 0) << k;
    // The line after the random input runs 0.5 s after it ended, past its 20 s.
    ASSERT_EQ(a.back().what, 'U');
    // The closing tap is the last two events, its down and its up. The event before them, third
    // from the end, is therefore the last one of the random input.
    const auto& tap = a[a.size() - 2];
    EXPECT_EQ(tap.what, 'D');
    EXPECT_EQ(tap.x, 900);
    EXPECT_GE(tap.frame, 615);  // 20.5 s
    // 0.5 s at 30 frames a second is 15 frames, counted from the last random event. The check
    // above counts from the start of the run: 20.5 s is frame 615.
    EXPECT_GE(tap.frame, a[a.size() - 3].frame + 15);
}

TEST(HostScript, RunTimeFailuresNameTheLine) {
    struct Case {
        const char* script;
        int line;
        const char* needle;
    };
    // In the fourth row the drag holds the finger until about 1 s, so the tap due at 0.1 s fails
    // instead of waiting for it, unlike a "when", which waits. Where the second line is at fault,
    // the first one is valid, so the player has to blame the right line.
    const Case cases[] = {
        {"at 0 tap 1 1\nat 0.2 tap @nothing\n", 2, "no node matches @nothing"},
        {"at 0 wait-for @remote 0.5\n", 1, "not visible after"},
        {"at 0 expect @remote visible\n", 1, "it is hidden"},
        {"at 0 drag 0 0 9 9 1\nat 0.1 tap 1 1\n", 2, "still running"},
        {"at 0 screenshot a.png\nat 0.1 screenshot missing/b.png\n", 2, "missing/b.png: No such file"},
        {"at 0 drag 0 0 9 9 1\nat 0.1 random 5 1\n", 2, "still running"},
    };
    for (const auto& c : cases) {
        FakeHost h;
        ScriptPlayer p(parse(c.script), h);
        // 60 frames are 2 s, enough for the longest delay here, the 0.5 s timeout of the wait-for.
        // runFrames stops at the failing step, so the error read below is the first one.
        EXPECT_FALSE(runFrames(p, h, 60)) << c.script;
        EXPECT_EQ(p.errorLine(), c.line) << c.script;
        EXPECT_NE(p.error().find(c.needle), std::string::npos) << p.error();
    }
}

TEST(HostOptions, GoodAndBadOptions) {
    {
        // Covers both ways to give a value, "--ads=manual" and "--size 1280x720". The array has no
        // null at its end, so the count passed to parseOptions must match it: 12 entries including
        // the program name.
        const char* argv[] = {"tinytown", "--headless", "--fast", "--size", "1280x720", "--ads=manual",
                              "--banner-height", "80", "--seed", "42", "--promo-host", "http://127.0.0.1:8000/"};
        Options o;
        std::string err;
        ASSERT_TRUE(parseOptions(12, argv, o, err)) << err;
        EXPECT_TRUE(o.headless && o.fast);
        EXPECT_EQ(o.width, 1280);
        EXPECT_EQ(o.height, 720);
        EXPECT_EQ(o.ads, AdsMode::Manual);
        EXPECT_EQ(o.bannerHeight, 80);
        EXPECT_TRUE(o.hasSeed);
        EXPECT_EQ(o.seed, 42);
        // Not given on this command line, so these two check the defaults.
        EXPECT_FALSE(o.grownUpsGate);
        EXPECT_EQ(o.privacyUrl, "");
    }
    {
        const char* argv[] = {"tinytown", "--grown-ups-gate", "--privacy-url", "https://maker.example/privacy"};
        Options o;
        std::string err;
        ASSERT_TRUE(parseOptions(4, argv, o, err)) << err;
        EXPECT_TRUE(o.grownUpsGate);
        EXPECT_EQ(o.privacyUrl, "https://maker.example/privacy");
    }
    // Values of the wrong form, flags given a value, an unknown option, an option whose value is
    // missing at the end, and pairs that contradict each other, such as --verbose with --quiet.
    // The last seed has 23 digits and does not fit in 64 bits, so it must be refused and not
    // wrapped or clamped.
    const std::vector<std::vector<const char*>> bad = {
        {"tinytown", "--privacy-url", "javascript:alert(1)"}, {"tinytown", "--grown-ups-gate=yes"},
        {"tinytown", "--size", "12x"},        {"tinytown", "--ads", "sometimes"},
        {"tinytown", "--bogus"},              {"tinytown", "--script"},
        {"tinytown", "--headless", "--no-render"}, {"tinytown", "--promo-host", "ftp://x"},
        {"tinytown", "--seed", "1.5"},        {"tinytown", "--fast=yes"},
        {"tinytown", "--headless", "--fullscreen"}, {"tinytown", "--verbose", "--quiet"},
        {"tinytown", "--seed", "99999999999999999999999"},
    };
    for (const auto& argv : bad) {
        Options o;
        std::string err;
        EXPECT_FALSE(parseOptions(static_cast<int>(argv.size()), argv.data(), o, err)) << argv[1];
        // A refusal must come with a reason, not just false.
        EXPECT_FALSE(err.empty());
    }
}

// Runs that used to look like success: each now stops with its status and
// one line that says why.
TEST(HostFailures, EachFailsWithItsStatusAndReason) {
    struct Case {
        const char* name;
        std::string script;
        std::string extra;  // {dir}: the run's folder
        int status;
        const char* needle;
    };
    const std::string sourceAssets = tt::test::sourceDir() + "/assets";
    // The status tells the kinds of failure apart. In these rows 2 is a bad option, 3 the assets
    // folder, 4 a script that cannot be read or parsed, 5 a command that failed while the script
    // ran, and 1 a file or folder that could not be written. /dev/full is a Linux device on which
    // every write fails for lack of space.
    const Case cases[] = {
        {"empty assets folder", "at 1 quit\n", "--no-render --assets {dir}empty", 3, "not a compiled assets folder"},
        {"source assets folder", "at 1 quit\n", "--no-render --assets " + sourceAssets, 3, "did you mean"},
        {"script is a folder", "", "--no-render --script {dir}empty", 4, "Is a directory"},
        {"screenshot into a missing folder", "at 1 screenshot nowhere/shot.png\nat 2 quit\n", "--headless", 5,
         "No such file or directory"},
        {"stats into a missing folder", "at 1 quit\n", "--no-render --stats {dir}nowhere/stats.json", 1,
         "No such file or directory"},
        {"trace on a full disk", "at 1 quit\n", "--no-render --trace /dev/full", 1, "No space left on device"},
        {"seed beyond 64 bits", "at 1 quit\n", "--no-render --seed 99999999999999999999999", 2, "--seed"},
        {"rub too long to build", "at 1 rub 1 1 2 2 1000000000\n", "--no-render", 4, "rub count"},
        {"drag too long to count", "at 1 drag 1 1 2 2 100000000\n", "--no-render", 4, "drag duration"},
        {"writable folder under a file", "at 1 quit\n", "--no-render --writable {dir}script.txt/w", 1,
         "cannot make writable folder"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A numbered folder for each case, so files left by one run cannot change the next.
        // "empty" is created for the rows that name it; "nowhere" is left missing on purpose.
        const std::string dir = tt::test::freshDir(std::to_string(++n));
        std::filesystem::create_directories(dir + "empty");
        std::string extra = c.extra;
        // Replaces every {dir}, not just the first; 5 is the length of the placeholder. The loop
        // ends because the folder's own path does not contain "{dir}".
        for (size_t at; (at = extra.find("{dir}")) != std::string::npos;) extra.replace(at, 5, dir);
        tt::test::e2e::HostRun r;
        tt::test::e2e::runHost(r, dir, c.script, extra);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.needle), std::string::npos) << c.name << ": " << r.err;
        // One line, naming the cause.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    }
}

TEST(HostOptions, HelpAndVersionComeFromTheTable) {
    const std::string help = usageText();
    for (const OptionSpec& s : optionTable()) {
        // The help must list each option after two spaces, followed by its argument name if it has
        // one. A null arg marks an option without a value.
        EXPECT_NE(help.find(std::string("  ") + s.name + (s.arg ? std::string(" ") + s.arg : "")), std::string::npos)
            << s.name;
    }
    EXPECT_EQ(help.find("required"), std::string::npos);  // every option has a default
    const std::string dir = tt::test::freshDir();
    // Runs the real program through the shell with its output sent to a file, so the text it
    // prints is compared with versionText(), which has no newline of its own.
    const std::string cmd = tt::test::e2e::quote(TT_HOST_BIN) + " --version >" + dir + "v.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(tt::test::e2e::readFile(dir + "v.txt"), versionText() + "\n");
}

// After a normal end the store is one file; --reset removes it before the
// start (here a damaged one, which would otherwise be moved aside).
TEST(HostStore, ClosedAtExitAndResetRemovesIt) {
    namespace fs = std::filesystem;
    const std::string dir = tt::test::freshDir();
    {
        tt::test::e2e::HostRun r;
        tt::test::e2e::runHost(r, dir, "at 2 quit\n", "--no-render");
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(fs::exists(dir + "w/tinytown.sqlite"));
        // SQLite keeps recent writes in a "-wal" file beside the database and removes it when the
        // last connection closes properly. A log that still holds data would mean the store was
        // not closed at exit.
        EXPECT_TRUE(!fs::exists(dir + "w/tinytown.sqlite-wal") || fs::file_size(dir + "w/tinytown.sqlite-wal") == 0);
    }
    // Overwrites the store of the first run with text that is not a database. The temporary stream
    // is destroyed at the end of the statement, so the text is on disk before the host starts
    // again in the same folder.
    std::ofstream(dir + "w/tinytown.sqlite", std::ios::trunc) << "not a store";
    tt::test::e2e::HostRun r;
    tt::test::e2e::runHost(r, dir, "at 2 quit\n", "--no-render --reset");
    ASSERT_EQ(r.status, 0) << r.err;
    // Silence matters here: the damaged store must be gone before it is opened, so there is
    // nothing to report.
    EXPECT_EQ(r.err, "");
    for (const auto& e : fs::directory_iterator(dir + "w"))
        EXPECT_EQ(e.path().filename().string().find(".damaged-"), std::string::npos) << e.path();
}

}  // namespace
