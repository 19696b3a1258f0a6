#pragma once
// Physics: a world owned by a scene made with Scene::createWithPhysics() and
// stepped by the director every frame, bodies put on nodes, contacts reported
// to EventListenerPhysicsContact listeners.
//
// Units are design points (1 m = kPointsPerMeter points), seconds, and degrees
// clockwise as for nodes. A body follows its node: the node's anchor point in
// world space is the body's position. Static bodies are moved with their node
// before each step; dynamic bodies move their node after it (a node moved by
// the game meanwhile moves its body first). Only the node's own rotation is
// applied (nodes under rotated parents turn with the world, not the parent).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

class b2World;
class b2Body;
class b2Fixture;

namespace pb {

class Node;
class Scene;
class PhysicsBody;
class PhysicsWorld;

struct PhysicsMaterial {
    float density = 0.1f;
    float restitution = 0.5f;
    float friction = 0.5f;
    constexpr PhysicsMaterial() = default;
    constexpr PhysicsMaterial(float d, float r, float f) : density(d), restitution(r), friction(f) {}
};
inline constexpr PhysicsMaterial PHYSICSBODY_MATERIAL_DEFAULT{0.1f, 0.5f, 0.5f};

class PhysicsShape {
public:
    enum class Kind { Box, Circle };
    Kind getKind() const { return _kind; }
    PhysicsBody* getBody() const { return _body; }
    const PhysicsMaterial& getMaterial() const { return _material; }
    Vec2 getOffset() const { return _offset; }
    Size getSize() const { return _size; }       // boxes
    float getRadius() const { return _radius; }  // circles

private:
    friend class PhysicsBody;
    friend class PhysicsWorld;
    Kind _kind = Kind::Box;
    Vec2 _offset;
    Size _size;
    float _radius = 0;
    PhysicsMaterial _material;
    PhysicsBody* _body = nullptr;
    b2Fixture* _fixture = nullptr;
};

class PhysicsBody : public Ref {
public:
    // A static frame of four walls `border` points thick, centred on the
    // edges of a `size` box around the node's anchor point (plus offset).
    static PhysicsBody* createEdgeBox(const Size& size, const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                      float border = 1, const Vec2& offset = Vec2::ZERO);
    // Dynamic solids.
    static PhysicsBody* createBox(const Size& size, const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                  const Vec2& offset = Vec2::ZERO);
    static PhysicsBody* createCircle(float radius, const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                     const Vec2& offset = Vec2::ZERO);
    PhysicsBody() = default;
    ~PhysicsBody() override;
    bool init() { return true; }

    // Puts the body on node (replacing any body it had). The body joins the
    // physics world of the scene while the node runs in one, and goes with
    // the node. It lives in a hidden child of the node.
    void attachTo(Node* node);
    // Takes the body off its node (and out of its world).
    void detach();
    // The body attached to node, or null.
    static PhysicsBody* getBody(const Node* node);
    Node* getNode() const { return _node; }
    PhysicsWorld* getWorld() const { return _world; }

    void setDynamic(bool d);
    bool isDynamic() const { return _dynamic; }
    void setGravityEnable(bool e);
    bool isGravityEnabled() const { return _gravity; }
    // Points per second.
    void setVelocity(const Vec2& v);
    Vec2 getVelocity() const;
    // Position in world points (where the world last put it).
    Vec2 getPosition() const;

    // Two bodies collide when each one's category meets the other's collision
    // mask; a contact is reported when either's category meets the other's
    // contact-test mask. All bits are set by default.
    void setCategoryBitmask(uint32_t m);
    uint32_t getCategoryBitmask() const { return _category; }
    void setCollisionBitmask(uint32_t m);
    uint32_t getCollisionBitmask() const { return _collision; }
    void setContactTestBitmask(uint32_t m) { _contactTest = m; }
    uint32_t getContactTestBitmask() const { return _contactTest; }
    void setTag(int t) { _tag = t; }
    int getTag() const { return _tag; }

    const std::vector<std::unique_ptr<PhysicsShape>>& getShapes() const { return _shapes; }

private:
    friend class PhysicsWorld;
    friend class PhysicsBodyHolder;
    PhysicsShape* addShape(PhysicsShape::Kind kind, const Vec2& offset, const Size& size, float radius,
                           const PhysicsMaterial& m);
    void refilter();

    std::vector<std::unique_ptr<PhysicsShape>> _shapes;
    bool _dynamic = true;
    bool _gravity = true;
    Vec2 _velocity;  // applied when the body enters a world
    uint32_t _category = 0xFFFFFFFFu, _collision = 0xFFFFFFFFu, _contactTest = 0xFFFFFFFFu;
    int _tag = 0;
    Node* _node = nullptr;
    Node* _holder = nullptr;
    PhysicsWorld* _world = nullptr;
    b2Body* _b2 = nullptr;
    Vec2 _syncedPos;  // world position last exchanged with the node
    float _syncedRot = 0;
};

class PhysicsWorld {
public:
    static constexpr float kPointsPerMeter = 32.0f;

    explicit PhysicsWorld(Scene* scene);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    Scene* getScene() const { return _scene; }
    // Points per second squared; (0, -98) by default.
    void setGravity(const Vec2& g);
    Vec2 getGravity() const { return _gravity; }
    // Advances the world by dt seconds (in steps of at most 1/30 s).
    void step(float dt);
    const std::vector<PhysicsBody*>& getAllBodies() const { return _bodies; }
    b2World* getB2World() const { return _b2.get(); }

    // Used by bodies as their node enters and leaves the scene.
    void addBody(PhysicsBody* body);
    void removeBody(PhysicsBody* body);

    struct Bridge;

private:
    void createB2Body(PhysicsBody* body);
    void pullFromNodes();
    void pushToNodes();

    Scene* _scene;
    Vec2 _gravity{0, -98};
    std::unique_ptr<Bridge> _bridge;  // outlives the b2World that calls it
    std::unique_ptr<b2World> _b2;
    std::vector<PhysicsBody*> _bodies;     // not retained: each body's node holds it
    std::vector<b2Body*> _pendingDestroy;  // removed while the world was stepping
};

}  // namespace pb
