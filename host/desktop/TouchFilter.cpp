/*
 * Keeps one touch's state from down to up, dropping touches begun outside and clamping the others
 * to the frame.
 */
#include "host/desktop/TouchFilter.h"

#include <algorithm>

namespace tt::host {

bool TouchFilter::pass(ScriptHost::Phase phase, DesignPoint& p) {
    using Phase = ScriptHost::Phase;
    const bool inside = p.x >= 0 && p.x <= _w && p.y >= 0 && p.y <= _h;
    if (phase == Phase::Down) {
        _dropping = !inside;
        _down = inside;
        return inside;
    }
    // Moves and ups with no accepted down before them are dropped as well.
    if (_dropping || !_down) {
        if (phase == Phase::Up) _dropping = false;
        return false;
    }
    p.x = std::clamp(p.x, 0.0f, _w);
    p.y = std::clamp(p.y, 0.0f, _h);
    if (phase == Phase::Up) _down = false;
    return true;
}

}  // namespace tt::host
