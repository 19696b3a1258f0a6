#include "engine/actions/Action.h"

#include <algorithm>

namespace pb {

bool ActionInterval::initWithDuration(double d) {
    _duration = d < 0 ? 0 : d;
    _elapsed = 0;
    _firstTick = true;
    _done = false;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0;
    _firstTick = true;
    _done = false;
}

void ActionInterval::step(float dt) {
    // The action manager gives an action's first step the time since it was
    // added (0 when added during the current frame), so elapsed is exact.
    _firstTick = false;
    _elapsed += dt;
    double t;
    if (_duration <= kTimeEpsilon) {
        t = 1.0;
    } else if (_elapsed + kTimeEpsilon >= _duration) {
        t = 1.0;
    } else {
        t = std::clamp(_elapsed / _duration, 0.0, 1.0);
    }
    if (t >= 1.0) _done = true;
    update(static_cast<float>(t));
}

bool ActionInterval::isDone() const { return _done; }

}  // namespace pb
