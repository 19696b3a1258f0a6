#pragma once
// Random input from a fixed seed, as a child plays: taps and double taps on
// named nodes and anywhere, drags between them, rubs, taps on the hint hand,
// now and then the back key. It never puts a finger on the controls that end
// the visit (see keep-out in ScriptHost::view), so a run stays where it is.
// One input event a frame; the same seed and the same scenes give the same
// input.
#include <cstdint>
#include <deque>
#include <random>
#include <string>

#include "host/desktop/ScriptPlayer.h"

namespace tt::host {

class RandomPlay {
public:
    // Plays for `seconds` of simulated time from the first step().
    RandomPlay(ScriptHost& host, std::uint32_t seed, double seconds);

    // Called once a frame before the frame runs. False once the time is up and
    // the last gesture has lifted its finger.
    bool step(double now);

    // Keep-out boxes grow by this much on every side (hit tests differ a little).
    static constexpr float kKeepOutMargin = 12.0f;

private:
    struct Event {
        enum class Kind { Down, Move, Up, Back, Idle } kind;
        DesignPoint p;
    };
    void plan(const SceneView& view);
    bool pick(const SceneView& view, DesignPoint& p, std::string& name, bool anywhere);
    bool allowed(const SceneView& view, DesignPoint p) const;
    DesignPoint anyPoint();
    float uniform(float lo, float hi);
    int below(int n);
    void pause(int maxFrames);

    ScriptHost& _host;
    std::mt19937 _rng;
    double _seconds;
    double _end = -1;
    std::deque<Event> _queue;
};

}  // namespace tt::host
