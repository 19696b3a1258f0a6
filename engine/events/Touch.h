#pragma once
// One finger. Locations are in design points, origin bottom-left.
#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace pb {

class Touch : public Ref {
public:
    static Touch* create(int id, const Vec2& location) {
        Touch* t = createObject<Touch>();
        if (t) t->setTouchInfo(id, location, true);
        return t;
    }
    bool init() { return true; }
    int getID() const { return _id; }
    Vec2 getLocation() const { return _location; }
    Vec2 getPreviousLocation() const { return _previous; }
    Vec2 getStartLocation() const { return _start; }
    Vec2 getDelta() const { return _location - _previous; }
    // The same points in window coordinates (top-left origin, device pixels).
    Vec2 getLocationInView() const;
    Vec2 getPreviousLocationInView() const;
    Vec2 getStartLocationInView() const;
    void setTouchInfo(int id, const Vec2& location, bool isStart) {
        _id = id;
        _previous = isStart ? location : _location;
        _location = location;
        if (isStart) _start = location;
    }

private:
    int _id = 0;
    Vec2 _location, _previous, _start;
};

}  // namespace pb
