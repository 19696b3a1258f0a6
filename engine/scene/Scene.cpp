/*
 * Creates scenes sized to the director's window and, on request, ties a physics world to the
 * scene's lifetime through a shared table of function pointers. The create hook must be installed
 * before createWithPhysics() is called.
 */
#include "engine/scene/Scene.h"

#include "engine/base/Log.h"
#include "engine/scene/Director.h"

namespace pb {

PhysicsHooks& physicsHooks() {
    static PhysicsHooks h;
    return h;
}

Scene* Scene::create() { return createObject<Scene>(); }

Scene* Scene::createWithPhysics() {
    Scene* s = new (std::nothrow) Scene();
    if (s && s->initWithPhysics()) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Scene::~Scene() {
    if (_physicsWorld && physicsHooks().destroy) physicsHooks().destroy(_physicsWorld);
}

bool Scene::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

bool Scene::initWithPhysics() {
    if (!init()) return false;
    if (!physicsHooks().create) {
        logWarning("Scene: physics requested but no physics module is linked");
        return false;
    }
    // Runs after init(), so the hook receives a scene that already has its size. A null world
    // fails creation, and the destructor then skips the destroy hook.
    _physicsWorld = physicsHooks().create(this);
    return _physicsWorld != nullptr;
}

void Scene::stepPhysics(float dt) {
    if (_physicsWorld && physicsHooks().step) physicsHooks().step(_physicsWorld, dt);
}

}  // namespace pb
