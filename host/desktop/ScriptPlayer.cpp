/*
 * Plays a sorted list of script commands against the host, one call of step() a frame. Each step
 * first sends the running gesture's next event, then lets random input or a wait hold the script,
 * and only then starts the lines that are due. Holds add to _shift, which moves every later line,
 * so a line runs at its own time plus _shift. The first failure is kept as the error text and
 * stops all later steps.
 */
#include "host/desktop/ScriptPlayer.h"

#include <algorithm>
#include <cmath>

#include "host/desktop/RandomPlay.h"

namespace tt::host {

namespace {
// Slack for times built up from frame steps: a line due at 1.0 still runs in a frame whose time
// came out as 0.9999999.
constexpr double kEps = 1e-6;

std::string secs(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", t);
    return buf;
}
}  // namespace

// One finger gesture: a fixed list of points, one event a frame.
struct ScriptPlayer::Gesture {
    // Named in the message when another gesture starts too early.
    int line = 0;
    std::vector<DesignPoint> moves;  // after the down, one a frame
    DesignPoint down, up;
    size_t pos = 0;
    bool upSent = false;
};

ScriptPlayer::ScriptPlayer(std::vector<ScriptCommand> commands, ScriptHost& host)
    : _commands(std::move(commands)), _host(host) {}

// Defined here because the header only declares Gesture and RandomPlay, and unique_ptr needs the
// whole types to delete them.
ScriptPlayer::~ScriptPlayer() = default;

// _next moves on as soon as a line starts, so a last tap still waiting for its up, or a hold, must
// be checked too.
bool ScriptPlayer::finished() const {
    return _next >= _commands.size() && !_gesture && _waitIndex < 0 && !_random;
}

// Always returns false, so callers can record the error and leave in one statement.
bool ScriptPlayer::fail(int line, const std::string& msg) {
    _errorLine = line;
    _error = "line " + std::to_string(line) + ": " + msg;
    return false;
}

bool ScriptPlayer::step(double now, double dt) {
    if (!_error.empty()) return false;
    // 1. The running gesture's event for this frame.
    if (_gesture) {
        // This comes before the holds, so a finger keeps moving while a wait-for blocks the
        // script. After the up the gesture is gone, and a new one may start in this same frame.
        Gesture& g = *_gesture;
        if (g.pos < g.moves.size()) {
            _host.touch(ScriptHost::Phase::Move, g.moves[g.pos++]);
        } else {
            _host.touch(ScriptHost::Phase::Up, g.up);
            _gesture.reset();
        }
    }
    // 2. Random input holding the script.
    if (_random) {
        if (_random->step(now)) return true;
        _random.reset();
        // _randomDue already holds the earlier shift. Due at 7 and done at 12 adds 5 to whatever
        // the shift was.
        _shift += now - _randomDue;
    }
    // 3. A wait-for or when holding the script.
    using K = ScriptCommand::Kind;
    if (_waitIndex >= 0) {
        const ScriptCommand& w = _commands[_waitIndex];
        double due = w.time + _shift;
        if (_host.refState(w.ref) == RefState::Visible) {
            // A wait-for at 2 that comes true at 5 adds 3, so a line written at 4 runs at 7.
            _shift += now - due;
            _waitIndex = -1;
        } else if (now - due <= w.seconds + kEps) {
            return true;
        } else if (w.kind == K::WaitFor) {
            return fail(w.line, "wait-for " + w.ref.text + ": not visible after " + secs(w.seconds) + " s");
        } else {
            // A when that did not come true: its lines are skipped, the next block is due now.
            _waitIndex = -1;
            while (_next < _commands.size() && _commands[_next].kind != K::When &&
                   _commands[_next].kind != K::WaitFor && _commands[_next].kind != K::Random)
                ++_next;
            // Set, not added, and it may be negative: at 12 with the next block written at 20 the
            // shift becomes -8, and part 4 starts that block in this frame.
            if (_next < _commands.size()) _shift = now - _commands[_next].time;
        }
    }
    // 4. Lines that are due.
    while (_next < _commands.size() && _commands[_next].time + _shift <= now + kEps) {
        size_t idx = _next++;
        const ScriptCommand& c = _commands[idx];
        // The line is put back and its due time moved to now, so its timeout only begins to count
        // in the frame that sends the up.
        if (c.kind == K::When && _gesture) {
            // A step starts once the finger of the one before is up.
            --_next;
            _shift += now - (c.time + _shift);
            return true;
        }
        if (c.kind == K::WaitFor || c.kind == K::When) {
            // Already visible: nothing was waited for, so the shift stays and the following lines
            // may run in this frame.
            if (_host.refState(c.ref) == RefState::Visible) continue;
            _waitIndex = static_cast<int>(idx);
            return true;
        }
        if (c.kind == K::Random) {
            if (_gesture)
                return fail(c.line, "starts while the gesture of line " + std::to_string(_gesture->line) +
                                        " is still running");
            _random = std::make_unique<RandomPlay>(_host, static_cast<std::uint32_t>(c.seed), c.seconds);
            _randomDue = c.time + _shift;
            if (_random->step(now)) return true;
            _random.reset();
            continue;
        }
        if (!startCommand(c, now)) return false;
    }
    (void)dt;
    return true;
}

// Carries out one due line at once, or sends a gesture's down and leaves the rest to step(). False
// means that fail() has set the error.
bool ScriptPlayer::startCommand(const ScriptCommand& c, double now) {
    using K = ScriptCommand::Kind;
    // A node reference is resolved once, as the gesture starts; the finger does not follow a node
    // that moves afterwards.
    auto point = [&](const ScriptPoint& sp, DesignPoint& out) -> bool {
        if (!sp.isRef) {
            out = {sp.x, sp.y};
            return true;
        }
        std::string err;
        if (!_host.resolve(sp.ref, out, err)) return fail(c.line, err);
        return true;
    };
    switch (c.kind) {
    case K::Tap:
    case K::Drag:
    case K::Rub: {
        if (_gesture)
            return fail(c.line, "starts while the gesture of line " + std::to_string(_gesture->line) +
                                    " is still running");
        auto g = std::make_unique<Gesture>();
        g->line = c.line;
        if (!point(c.a, g->down)) return false;
        // With no moves in the list, the next step goes straight to the up.
        if (c.kind == K::Tap) {
            g->up = g->down;
        } else {
            DesignPoint b;
            if (!point(c.b, b)) return false;
            auto lerp = [&](float f) {
                return DesignPoint{g->down.x + (b.x - g->down.x) * f, g->down.y + (b.y - g->down.y) * f};
            };
            // A drag of 0.5 s gives 15 moves, with the up in the 16th frame after the down. Taking
            // kEps off keeps rounding from adding a 16th move, and 0 seconds still gives one.
            if (c.kind == K::Drag) {
                // One move a frame at 1/30 s; the last lands on the end point.
                int n = std::max(1, static_cast<int>(std::ceil(c.seconds * 30.0 - kEps)));
                for (int i = 1; i <= n; ++i) g->moves.push_back(lerp(static_cast<float>(i) / n));
            } else {
                for (int i = 1; i <= kRubApproachFrames; ++i)
                    g->moves.push_back(lerp(static_cast<float>(i) / kRubApproachFrames));
                // Back-and-forth strokes: a triangle wave of period 8 frames around b.
                static const float wave[8] = {0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -0.5f, 0.0f};
                // With the amplitude of 20 the first two moves lie at (10, 2.5) and (20, 5) from
                // b. Only a count that is a multiple of 4 ends on b, but the up goes there in any
                // case.
                for (int i = 0; i < c.count; ++i) {
                    float w = wave[i % 8];
                    g->moves.push_back({b.x + kRubAmplitude * w, b.y + kRubAmplitude * 0.25f * w});
                }
            }
            g->up = b;
        }
        // Sent after both points are resolved, so a failed line leaves no finger down. The first
        // move follows in the next step.
        _host.touch(ScriptHost::Phase::Down, g->down);
        _gesture = std::move(g);
        return true;
    }
    case K::Key:
        _host.keyBack();
        return true;
    case K::Screenshot: {
        std::string err;
        if (!_host.screenshot(c.file, err)) return fail(c.line, "screenshot " + c.file + ": " + err);
        return true;
    }
    case K::Quit:
        _host.quit();
        return true;
    // Looks once, without waiting; any other state than the one asked for fails the script.
    case K::Expect: {
        RefState s = _host.refState(c.ref);
        auto name = [](RefState r) {
            return r == RefState::Visible ? "visible" : r == RefState::Hidden ? "hidden" : "absent";
        };
        RefState want = c.expect == ScriptCommand::Expectation::Visible  ? RefState::Visible
                        : c.expect == ScriptCommand::Expectation::Hidden ? RefState::Hidden
                                                                         : RefState::Absent;
        if (s != want)
            return fail(c.line, "expected " + c.ref.text + " " + name(want) + ", it is " + name(s) + " at " +
                                    secs(now) + " s");
        return true;
    }
    case K::WaitFor:
    case K::When:
    case K::Random:
        return true;  // handled by step()
    }
    return true;
}

}  // namespace tt::host
