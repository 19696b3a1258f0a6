#pragma once
// What a touch screen does with a finger at the frame's edge: a touch that
// starts outside the frame never begins (its moves and end go nowhere); one
// that started inside goes on, its moves and its end held on the edge.
#include "host/desktop/ScriptPlayer.h"

namespace tt::host {

class TouchFilter {
public:
    TouchFilter(float width, float height) : _w(width), _h(height) {}
    // False: drop the event. Otherwise `p` is on the frame (moved onto its edge).
    bool pass(ScriptHost::Phase phase, DesignPoint& p);

private:
    float _w, _h;
    bool _down = false;      // a touch that began inside is going on
    bool _dropping = false;  // a touch that began outside is going on
};

}  // namespace tt::host
