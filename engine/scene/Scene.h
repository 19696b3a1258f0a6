#pragma once
#include "engine/scene/Node.h"

namespace pb {

class PhysicsWorld;

// Root of a running tree. Sized to the design resolution; placed by its origin.
class Scene : public Node {
public:
    static Scene* create();
    // A scene that owns a physics world stepped every frame.
    static Scene* createWithPhysics();
    ~Scene() override;
    bool init() override;
    bool initWithPhysics();
    PhysicsWorld* getPhysicsWorld() const { return _physicsWorld; }
    // Steps physics (called by the director each frame).
    virtual void stepPhysics(float dt);

protected:
    PhysicsWorld* _physicsWorld = nullptr;
};

// Hooks the physics module installs so the scene needs no physics headers.
struct PhysicsHooks {
    PhysicsWorld* (*create)(Scene*) = nullptr;
    void (*step)(PhysicsWorld*, float) = nullptr;
    void (*destroy)(PhysicsWorld*) = nullptr;
};
PhysicsHooks& physicsHooks();

}  // namespace pb
