/*
 * Runs the callback that matches a contact's phase and folds the answers of the begin and
 * pre-solve handlers into the contact's result.
 */
#include "engine/events/EventListenerPhysicsContact.h"

namespace pb {

EventListenerPhysicsContact* EventListenerPhysicsContact::create() {
    return createObject<EventListenerPhysicsContact>();
}

EventListenerPhysicsContact* EventListenerPhysicsContact::clone() {
    auto* c = create();
    if (!c) return nullptr;
    c->onContactBegin = onContactBegin;
    c->onContactPreSolve = onContactPreSolve;
    c->onContactPostSolve = onContactPostSolve;
    c->onContactSeparate = onContactSeparate;
    return c;
}

void EventListenerPhysicsContact::onEvent(Event* event) {
    auto& c = *static_cast<PhysicsContact*>(event);
    switch (c.getEventCode()) {
        case PhysicsContact::EventCode::Begin:
            // The handler stands left of && so that it runs even when the result is already false.
            // A false sticks: a later handler returning true gives true && false, which stays
            // false.
            if (auto h = onContactBegin) c.result = h(c) && c.result;
            break;
        case PhysicsContact::EventCode::PreSolve:
            // Without pre-solve data the handler is skipped and the result stays as it was.
            if (auto h = onContactPreSolve; h && c.preSolve) c.result = h(c, *c.preSolve) && c.result;
            break;
        case PhysicsContact::EventCode::PostSolve:
            if (auto h = onContactPostSolve; h && c.postSolve) h(c, *c.postSolve);
            break;
        case PhysicsContact::EventCode::Separate:
            if (auto h = onContactSeparate) h(c);
            break;
    }
}

}  // namespace pb
