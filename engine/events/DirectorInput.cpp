// The director's input phase: turns the host's queued input into events.
//
// Touches: window points become design points (origin bottom-left). The
// input filter sees every touch first; what it swallows never reaches the
// game, except that a finger the game already holds is ended for it as
// cancelled when the filter swallows its end. While a transition runs no touch
// or key reaches the game: fingers that were down when it started are
// cancelled once (so buttons drop their pressed look) and their later moves
// and ends are ignored; a new touch starts only after the transition.
// Acceleration is delivered only while the accelerometer is switched on.
#include "engine/base/RefPtr.h"
#include "engine/events/Device.h"
#include "engine/events/Event.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"
#include "engine/scene/Director.h"

namespace pb {

void installPhysicsHooks();

namespace {

// Physics lives in its own file; installing its hooks from here keeps it
// linked whenever the director is, so Scene::createWithPhysics always works.
const bool kPhysicsHooked = (installPhysicsHooks(), true);

EventTouch::EventCode codeFor(TouchPhase p) {
    switch (p) {
        case TouchPhase::Began: return EventTouch::EventCode::Began;
        case TouchPhase::Moved: return EventTouch::EventCode::Moved;
        case TouchPhase::Ended: return EventTouch::EventCode::Ended;
        case TouchPhase::Cancelled: return EventTouch::EventCode::Cancelled;
    }
    return EventTouch::EventCode::Cancelled;
}

void send(EventDispatcher* d, EventTouch::EventCode code, Touch* t) {
    EventTouch ev(code, {t});
    d->dispatchEvent(&ev);
}

// Ends a held finger as cancelled and forgets it.
void cancelTouch(EventDispatcher* d, int id) {
    RefPtr<Touch> t(d->findTouch(id));
    if (!t) return;
    d->forgetTouch(id);
    send(d, EventTouch::EventCode::Cancelled, t.get());
}

}  // namespace

void Director::dispatchInput() {
    (void)kPhysicsHooked;
    // Input queued by handlers waits for the next frame.
    std::vector<QueuedInput> queue;
    queue.swap(_input);
    EventDispatcher* d = _dispatcher.get();
    if (!d) return;

    if (isInTransition())
        for (int id : d->getActiveTouchIds()) cancelTouch(d, id);

    for (const QueuedInput& q : queue) {
        switch (q.kind) {
            case QueuedInput::Touch: {
                const Vec2 p = convertToGL(q.point);
                if (_inputFilter && _inputFilter(q.phase, q.id, p)) {
                    if (q.phase != TouchPhase::Moved) cancelTouch(d, q.id);
                    break;
                }
                if (isInTransition()) break;
                if (q.phase == TouchPhase::Began) {
                    cancelTouch(d, q.id);  // a repeated id: its end was lost
                    Touch* t = d->beginTouch(q.id, p);
                    if (t) send(d, EventTouch::EventCode::Began, t);
                    break;
                }
                Touch* t = d->findTouch(q.id);
                if (!t) break;  // its began was swallowed, dropped or never came
                t->setTouchInfo(q.id, p, false);
                if (q.phase == TouchPhase::Moved) {
                    send(d, EventTouch::EventCode::Moved, t);
                } else {
                    RefPtr<Touch> keep(t);
                    d->forgetTouch(q.id);
                    send(d, codeFor(q.phase), t);
                }
                break;
            }
            case QueuedInput::Key: {
                if (isInTransition()) break;
                EventKeyboard ev(q.key, q.pressed);
                d->dispatchEvent(&ev);
                break;
            }
            case QueuedInput::Accel: {
                if (!Device::isAccelerometerEnabled()) break;
                Acceleration a;
                a.x = q.ax;
                a.y = q.ay;
                a.z = q.az;
                a.timestamp = _totalTime;
                EventAcceleration ev(a);
                d->dispatchEvent(&ev);
                break;
            }
        }
    }
}

}  // namespace pb
