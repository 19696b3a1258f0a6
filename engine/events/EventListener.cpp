/*
 * Builds, clones and fires the touch, keyboard, acceleration and custom listeners, and keeps the
 * list of touches a touch listener has claimed. The dispatcher hands an event to onEvent, which
 * casts it to the listener's kind and runs a copy of the stored callback if there is one. Touch
 * listeners have no onEvent here: the dispatcher calls their callbacks itself and records
 * ownership through claim and unclaim. Claims are dropped on unregistering and again on
 * destruction.
 */
#include "engine/events/EventListener.h"

#include <algorithm>
#include <utility>

#include "engine/events/Device.h"
#include "engine/events/Touch.h"

namespace pb {

// --- touch ------------------------------------------------------------------

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return createObject<EventListenerTouchOneByOne>();
}

EventListenerTouchOneByOne::~EventListenerTouchOneByOne() { releaseClaims(); }

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() {
    // Only the callbacks and the swallow flag carry over. Claims, node, priority and enabled state
    // start fresh, so the clone of a disabled listener is enabled.
    auto* c = create();
    if (!c) return nullptr;
    c->onTouchBegan = onTouchBegan;
    c->onTouchMoved = onTouchMoved;
    c->onTouchEnded = onTouchEnded;
    c->onTouchCancelled = onTouchCancelled;
    c->_swallow = _swallow;
    return c;
}

bool EventListenerTouchOneByOne::hasClaimed(const Touch* t) const {
    return std::find(_claimed.begin(), _claimed.end(), t) != _claimed.end();
}

void EventListenerTouchOneByOne::claim(Touch* t) {
    // One entry per touch, so a single unclaim is enough to end the claim.
    if (hasClaimed(t)) return;
    _claimed.emplace_back(t);
}

void EventListenerTouchOneByOne::unclaim(Touch* t) {
    auto it = std::find(_claimed.begin(), _claimed.end(), t);
    if (it == _claimed.end()) return;
    // Keeps the touch alive until the vector is consistent again; if this is the last reference,
    // the touch dies on return and not in the middle of erase.
    RefPtr<Touch> held = std::move(*it);
    _claimed.erase(it);
}

void EventListenerTouchOneByOne::releaseClaims() {
    auto claimed = std::move(_claimed);  // empty before any touch goes
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    _claimed.clear();
}

// --- keyboard ---------------------------------------------------------------

EventListenerKeyboard* EventListenerKeyboard::create() { return createObject<EventListenerKeyboard>(); }

EventListenerKeyboard* EventListenerKeyboard::clone() {
    auto* c = create();
    if (!c) return nullptr;
    c->onKeyPressed = onKeyPressed;
    c->onKeyReleased = onKeyReleased;
    return c;
}

void EventListenerKeyboard::onEvent(Event* event) {
    // Unchecked cast: the caller must pass an EventKeyboard.
    auto* e = static_cast<EventKeyboard*>(event);
    // Copy: the handler may replace its own slot or drop this listener.
    auto h = e->isPressed() ? onKeyPressed : onKeyReleased;
    if (h) h(e->getKeyCode(), event);
}

// --- acceleration -------------------------------------------------------------

EventListenerAcceleration* EventListenerAcceleration::create(const Callback& cb) {
    return createObject<EventListenerAcceleration>(cb);
}

// Passes the current public callback, so one assigned after create() is cloned too.
EventListenerAcceleration* EventListenerAcceleration::clone() { return create(onAccelerationEvent); }

void EventListenerAcceleration::onEvent(Event* event) {
    auto h = onAccelerationEvent;
    if (h) h(static_cast<EventAcceleration*>(event)->getAccelerationPtr(), event);
}

// --- custom -------------------------------------------------------------------

EventListenerCustom* EventListenerCustom::create(const std::string& eventName, const Callback& cb) {
    return createObject<EventListenerCustom>(eventName, cb);
}

EventListenerCustom* EventListenerCustom::clone() { return create(_eventName, _callback); }

void EventListenerCustom::onEvent(Event* event) {
    auto h = _callback;
    if (h) h(static_cast<EventCustom*>(event));
}

// --- device -------------------------------------------------------------------

static bool g_accelerometer = false;

void Device::setAccelerometerEnabled(bool enabled) { g_accelerometer = enabled; }
bool Device::isAccelerometerEnabled() { return g_accelerometer; }
void Device::setAccelerometerInterval(float) {}

}  // namespace pb
