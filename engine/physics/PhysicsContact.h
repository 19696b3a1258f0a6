#pragma once
// A contact between two shapes, as seen by EventListenerPhysicsContact.
#include "engine/events/Event.h"

class b2Contact;
struct b2ContactImpulse;

namespace pb {

class PhysicsShape;
class PhysicsBody;

// Lets a pre-solve handler change this step's response.
class PhysicsContactPreSolve {
public:
    explicit PhysicsContactPreSolve(b2Contact* c) : _contact(c) {}
    float getRestitution() const;
    float getFriction() const;
    void setRestitution(float r);
    void setFriction(float f);
    // No collision response for this step.
    void ignore();

private:
    b2Contact* _contact;
};

class PhysicsContactPostSolve {
public:
    PhysicsContactPostSolve(b2Contact* c, const b2ContactImpulse* impulse) : _contact(c), _impulse(impulse) {}
    float getRestitution() const;
    float getFriction() const;
    // Largest normal impulse of the contact points (kg·points/s).
    float getNormalImpulse() const;

private:
    b2Contact* _contact;
    const b2ContactImpulse* _impulse;
};

class PhysicsContact : public Event {
public:
    enum class EventCode { Begin, PreSolve, PostSolve, Separate };

    PhysicsContact(EventCode code, PhysicsShape* a, PhysicsShape* b)
        : Event(Type::PhysicsContact), _code(code), _shapeA(a), _shapeB(b) {}
    EventCode getEventCode() const { return _code; }
    PhysicsShape* getShapeA() const { return _shapeA; }
    PhysicsShape* getShapeB() const { return _shapeB; }
    PhysicsBody* getBodyA() const;
    PhysicsBody* getBodyB() const;

    // Filled by the world for the pre- and post-solve phases.
    PhysicsContactPreSolve* preSolve = nullptr;
    const PhysicsContactPostSolve* postSolve = nullptr;
    // Begin and pre-solve: false from any listener turns the response off
    // (for the whole contact after begin, for one step after pre-solve).
    bool result = true;

private:
    EventCode _code;
    PhysicsShape* _shapeA;
    PhysicsShape* _shapeB;
};

}  // namespace pb
