#pragma once
#include <functional>

#include "engine/events/EventListener.h"
#include "engine/physics/PhysicsContact.h"

namespace pb {

// Contact callbacks of the physics world of the running scene. Begin and
// pre-solve return whether the bodies collide (false: they pass through).
class EventListenerPhysicsContact : public EventListener {
public:
    static EventListenerPhysicsContact* create();
    EventListenerPhysicsContact() : EventListener(Type::PhysicsContact) {}
    bool init() { return true; }

    std::function<bool(PhysicsContact&)> onContactBegin;
    std::function<bool(PhysicsContact&, PhysicsContactPreSolve&)> onContactPreSolve;
    std::function<void(PhysicsContact&, const PhysicsContactPostSolve&)> onContactPostSolve;
    std::function<void(PhysicsContact&)> onContactSeparate;

    bool checkAvailable() const override { return true; }
    EventListenerPhysicsContact* clone() override;

protected:
    void onEvent(Event* event) override;
};

}  // namespace pb
