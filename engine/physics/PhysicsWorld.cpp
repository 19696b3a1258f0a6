/*
 * Couples nodes to a Box2D simulation. A PhysicsBody is only a description until its node enters a
 * scene with a world; its hidden holder child then passes it to addBody, and createB2Body builds
 * the Box2D body and fixtures. step() copies moved nodes into Box2D, runs one or more substeps and
 * writes dynamic bodies back to their nodes. Contact callbacks reach the Bridge, which finds the
 * shapes through fixture user data and dispatches events. The world is locked during a substep, so
 * bodies that handlers add or remove wait for its end.
 */
#include "engine/physics/PhysicsWorld.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/events/EventDispatcher.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"

namespace pb {

namespace {

constexpr float kPtm = PhysicsWorld::kPointsPerMeter;
constexpr float kMaxStep = 1.0f / 30.0f;

b2Vec2 toB2(const Vec2& p) { return b2Vec2(p.x / kPtm, p.y / kPtm); }
Vec2 fromB2(const b2Vec2& p) { return Vec2(p.x * kPtm, p.y * kPtm); }

// Gives null once removeBody has zeroed the user data, which is how the callbacks recognise a
// fixture whose body has left.
PhysicsShape* shapeOf(b2Fixture* f) { return reinterpret_cast<PhysicsShape*>(f->GetUserData().pointer); }

// The physics world of the nearest scene above node that has one. The
// incoming scene of a transition is its own root, so the walk finds it.
PhysicsWorld* worldAbove(Node* node) {
    for (Node* n = node; n; n = n->getParent())
        if (auto* s = dynamic_cast<Scene*>(n))
            if (s->getPhysicsWorld()) return s->getPhysicsWorld();
    return nullptr;
}

Vec2 nodeWorldPosition(Node* n) { return n->convertToWorldSpace(n->getAnchorPointInPoints()); }

}  // namespace

// Holds a body on a node: a hidden child, so the body enters, leaves and dies
// with the node without the node knowing about physics.
class PhysicsBodyHolder : public Node {
public:
    explicit PhysicsBodyHolder(PhysicsBody* body) : _body(body) {
        setVisible(false);
        setName("__physics_body");
    }
    // Covers a holder destroyed without onExit having run. _body is still held here because
    // members are released after this block, and clearing the back pointers lets the body be
    // attached again.
    ~PhysicsBodyHolder() override {
        if (_body->_world) _body->_world->removeBody(_body.get());
        _body->_holder = nullptr;
        _body->_node = nullptr;
    }
    void onEnter() override {
        Node::onEnter();
        if (PhysicsWorld* w = worldAbove(this)) w->addBody(_body.get());
    }
    void onExit() override {
        if (_body->_world) _body->_world->removeBody(_body.get());
        Node::onExit();
    }
    PhysicsBody* body() const { return _body.get(); }

private:
    RefPtr<PhysicsBody> _body;  // released before the node part goes
};

// --- body -------------------------------------------------------------------

PhysicsBody* PhysicsBody::createEdgeBox(const Size& size, const PhysicsMaterial& m, float border, const Vec2& offset) {
    auto* b = createObject<PhysicsBody>();
    if (!b) return nullptr;
    float t = std::max(border, 0.5f);  // a wall needs some thickness to stop anything
    float w = size.width, h = size.height;
    // Walls are centred on the edges and lengthened by t so that they fill the corners. Size 100 x
    // 50 with border 2 gives horizontal walls of 102 x 2 at y -25 and 25, and vertical walls of 2
    // x 52 at x -50 and 50.
    b->addShape(PhysicsShape::Kind::Box, offset + Vec2(0, -h / 2), Size(w + t, t), 0, m);
    b->addShape(PhysicsShape::Kind::Box, offset + Vec2(0, h / 2), Size(w + t, t), 0, m);
    b->addShape(PhysicsShape::Kind::Box, offset + Vec2(-w / 2, 0), Size(t, h + t), 0, m);
    b->addShape(PhysicsShape::Kind::Box, offset + Vec2(w / 2, 0), Size(t, h + t), 0, m);
    b->_dynamic = false;
    return b;
}

PhysicsBody* PhysicsBody::createBox(const Size& size, const PhysicsMaterial& m, const Vec2& offset) {
    auto* b = createObject<PhysicsBody>();
    if (b) b->addShape(PhysicsShape::Kind::Box, offset, size, 0, m);
    return b;
}

PhysicsBody* PhysicsBody::createCircle(float radius, const PhysicsMaterial& m, const Vec2& offset) {
    auto* b = createObject<PhysicsBody>();
    if (b) b->addShape(PhysicsShape::Kind::Circle, offset, Size(), radius, m);
    return b;
}

PhysicsBody::~PhysicsBody() {
    if (_world) _world->removeBody(this);
}

// Only records the shape; the fixture is made in createB2Body, so shapes have to be added before
// the body enters a world. Each shape has its own allocation because its fixture stores its
// address, which must not change when the vector grows.
PhysicsShape* PhysicsBody::addShape(PhysicsShape::Kind kind, const Vec2& offset, const Size& size, float radius,
                                    const PhysicsMaterial& m) {
    auto s = std::make_unique<PhysicsShape>();
    s->_kind = kind;
    s->_offset = offset;
    s->_size = size;
    s->_radius = radius;
    s->_material = m;
    s->_body = this;
    _shapes.push_back(std::move(s));
    return _shapes.back().get();
}

void PhysicsBody::attachTo(Node* node) {
    if (!node || node == _node) return;
    detach();
    if (PhysicsBody* old = getBody(node)) old->detach();
    auto holder = RefPtr<PhysicsBodyHolder>::adopt(new (std::nothrow) PhysicsBodyHolder(this));
    if (!holder) return;
    // Both pointers are set before addChild, because that call may run onEnter and so
    // createB2Body, which reads _node for the starting position.
    _node = node;
    _holder = holder.get();
    node->addChild(holder.get());  // enters the world now if the node is running; the node owns it
}

void PhysicsBody::detach() {
    if (!_holder) return;
    RefPtr<PhysicsBody> keep(this);  // the holder holds the last reference, perhaps
    Node* h = _holder;
    h->removeFromParent();  // exits (leaves the world), then dies
}

PhysicsBody* PhysicsBody::getBody(const Node* node) {
    if (!node) return nullptr;
    for (Node* c : node->getChildren())
        if (auto* h = dynamic_cast<PhysicsBodyHolder*>(c)) return h->body();
    return nullptr;
}

// Like the setters below, keeps the value in the field for the next createB2Body and passes it on
// at once if a Box2D body exists.
void PhysicsBody::setDynamic(bool d) {
    _dynamic = d;
    if (_b2) _b2->SetType(d ? b2_dynamicBody : b2_staticBody);
}

void PhysicsBody::setGravityEnable(bool e) {
    _gravity = e;
    if (_b2) _b2->SetGravityScale(e ? 1.0f : 0.0f);
}

void PhysicsBody::setVelocity(const Vec2& v) {
    _velocity = v;
    if (_b2) {
        _b2->SetLinearVelocity(toB2(v));
        _b2->SetAwake(true);
    }
}

Vec2 PhysicsBody::getVelocity() const { return _b2 ? fromB2(_b2->GetLinearVelocity()) : _velocity; }

Vec2 PhysicsBody::getPosition() const { return _b2 ? fromB2(_b2->GetPosition()) : _syncedPos; }

void PhysicsBody::setCategoryBitmask(uint32_t m) {
    _category = m;
    refilter();
}

void PhysicsBody::setCollisionBitmask(uint32_t m) {
    _collision = m;
    refilter();
}

// Box2D does not ask ShouldCollide again for an existing contact by itself, so a mask change needs
// each fixture flagged for another check.
void PhysicsBody::refilter() {
    for (auto& s : _shapes)
        if (s->_fixture) s->_fixture->Refilter();
}

// --- contacts -----------------------------------------------------------------

struct PhysicsWorld::Bridge : b2ContactListener, b2ContactFilter {
    // Both sets are keyed by contact address. EndContact has to erase the entries, since Box2D may
    // reuse the memory for an unrelated contact.
    std::unordered_set<b2Contact*> begun;    // reported to listeners
    std::unordered_set<b2Contact*> refused;  // a begin handler said no

    static bool shapes(b2Contact* c, PhysicsShape*& a, PhysicsShape*& b) {
        a = shapeOf(c->GetFixtureA());
        b = shapeOf(c->GetFixtureB());
        return a && b;
    }
    static void send(PhysicsContact& ev) {
        if (auto* d = Director::getInstance()->getEventDispatcher()) d->dispatchEvent(&ev);
    }

    // Both directions must match. Categories 1 and 2 with collision masks 2 and 1 collide; change
    // the second mask to 4 and 1 & 4 is 0, so they pass through each other. Such a pair sends no
    // events, whatever its contact-test masks.
    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
        PhysicsShape* a = shapeOf(fa);
        PhysicsShape* b = shapeOf(fb);
        if (!a || !b) return false;
        const PhysicsBody* ba = a->getBody();
        const PhysicsBody* bb = b->getBody();
        return (ba->getCategoryBitmask() & bb->getCollisionBitmask()) &&
               (bb->getCategoryBitmask() & ba->getCollisionBitmask());
    }

    void BeginContact(b2Contact* c) override {
        PhysicsShape *a, *b;
        if (!shapes(c, a, b)) return;
        const PhysicsBody* ba = a->getBody();
        const PhysicsBody* bb = b->getBody();
        // One matching direction is enough here, unlike in ShouldCollide. Contacts that match
        // neither way still collide but are not put in begun, so the later callbacks stay silent
        // about them.
        if (!(ba->getCategoryBitmask() & bb->getContactTestBitmask()) &&
            !(bb->getCategoryBitmask() & ba->getContactTestBitmask()))
            return;
        begun.insert(c);
        PhysicsContact ev(PhysicsContact::EventCode::Begin, a, b);
        send(ev);
        if (!ev.result) {
            refused.insert(c);
            c->SetEnabled(false);
        }
    }

    // Also runs from DestroyBody, outside a step. The sets are cleaned before the shapes are
    // looked up, so entries go even when no event can be sent.
    void EndContact(b2Contact* c) override {
        refused.erase(c);
        if (!begun.erase(c)) return;
        PhysicsShape *a, *b;
        if (!shapes(c, a, b)) return;  // a body that left the world reports nothing
        PhysicsContact ev(PhysicsContact::EventCode::Separate, a, b);
        send(ev);
    }

    void PreSolve(b2Contact* c, const b2Manifold*) override {
        if (refused.count(c)) {
            c->SetEnabled(false);  // Box2D re-enables contacts every step
            return;
        }
        if (!begun.count(c)) return;
        PhysicsShape *a, *b;
        if (!shapes(c, a, b)) return;
        PhysicsContactPreSolve ps(c);
        PhysicsContact ev(PhysicsContact::EventCode::PreSolve, a, b);
        ev.preSolve = &ps;
        send(ev);
        if (!ev.result) c->SetEnabled(false);
    }

    void PostSolve(b2Contact* c, const b2ContactImpulse* impulse) override {
        if (!begun.count(c) || refused.count(c)) return;
        PhysicsShape *a, *b;
        if (!shapes(c, a, b)) return;
        PhysicsContactPostSolve post(c, impulse);
        PhysicsContact ev(PhysicsContact::EventCode::PostSolve, a, b);
        ev.postSolve = &post;
        send(ev);
    }
};

float PhysicsContactPreSolve::getRestitution() const { return _contact->GetRestitution(); }
float PhysicsContactPreSolve::getFriction() const { return _contact->GetFriction(); }
void PhysicsContactPreSolve::setRestitution(float r) { _contact->SetRestitution(r); }
void PhysicsContactPreSolve::setFriction(float f) { _contact->SetFriction(f); }
void PhysicsContactPreSolve::ignore() { _contact->SetEnabled(false); }

float PhysicsContactPostSolve::getRestitution() const { return _contact->GetRestitution(); }
float PhysicsContactPostSolve::getFriction() const { return _contact->GetFriction(); }
float PhysicsContactPostSolve::getNormalImpulse() const {
    float m = 0;
    // Takes the strongest contact point rather than the sum: impulses 0.5 and 0.25 give 0.5 * 32 =
    // 16. A null impulse gives 0.
    for (int i = 0; _impulse && i < _impulse->count; ++i) m = std::max(m, _impulse->normalImpulses[i]);
    return m * kPtm;
}

PhysicsBody* PhysicsContact::getBodyA() const { return _shapeA ? _shapeA->getBody() : nullptr; }
PhysicsBody* PhysicsContact::getBodyB() const { return _shapeB ? _shapeB->getBody() : nullptr; }

// --- world --------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Scene* scene)
    : _scene(scene), _bridge(std::make_unique<Bridge>()), _b2(std::make_unique<b2World>(toB2(Vec2(0, -98)))) {
    _b2->SetContactListener(_bridge.get());
    _b2->SetContactFilter(_bridge.get());
}

PhysicsWorld::~PhysicsWorld() {
    // Box2D frees its bodies with the world; the bodies forget them. No
    // separate events are sent while a scene is being torn down.
    _b2->SetContactListener(nullptr);
    // Bodies can outlive the world; with these pointers cleared, their destructors and holders
    // make no call into it.
    for (PhysicsBody* b : _bodies) {
        b->_world = nullptr;
        b->_b2 = nullptr;
        for (auto& s : b->_shapes) s->_fixture = nullptr;
    }
    _bodies.clear();
}

void PhysicsWorld::setGravity(const Vec2& g) {
    _gravity = g;
    _b2->SetGravity(toB2(g));
}

void PhysicsWorld::addBody(PhysicsBody* body) {
    if (!body || body->_world == this) return;
    if (body->_world) body->_world->removeBody(body);
    body->_world = this;
    _bodies.push_back(body);
    if (!_b2->IsLocked()) createB2Body(body);  // otherwise at the next step
}

// Returns at once for a body already built, so pullFromNodes and step can use it to catch up on
// bodies added while the world was locked.
void PhysicsWorld::createB2Body(PhysicsBody* body) {
    if (body->_b2) return;
    Node* n = body->_node;
    Vec2 pos = n ? nodeWorldPosition(n) : body->_syncedPos;
    float rot = n ? n->getRotation() : body->_syncedRot;
    b2BodyDef def;
    def.type = body->_dynamic ? b2_dynamicBody : b2_staticBody;
    def.position = toB2(pos);
    // Nodes turn clockwise in degrees, Box2D counter-clockwise in radians: 90 becomes about
    // -1.571.
    def.angle = -degToRad(rot);
    def.linearVelocity = toB2(body->_velocity);
    def.gravityScale = body->_gravity ? 1.0f : 0.0f;
    b2Body* b2 = _b2->CreateBody(&def);
    for (auto& s : body->_shapes) {
        b2FixtureDef fd;
        // Both shapes are declared outside the branches because fd.shape points at one of them
        // until CreateFixture has cloned it.
        b2PolygonShape poly;
        b2CircleShape circle;
        if (s->_kind == PhysicsShape::Kind::Box) {
            poly.SetAsBox(s->_size.width / 2 / kPtm, s->_size.height / 2 / kPtm, toB2(s->_offset), 0);
            fd.shape = &poly;
        } else {
            circle.m_radius = s->_radius / kPtm;
            circle.m_p = toB2(s->_offset);
            fd.shape = &circle;
        }
        fd.density = s->_material.density;
        fd.friction = s->_material.friction;
        fd.restitution = s->_material.restitution;
        fd.userData.pointer = reinterpret_cast<uintptr_t>(s.get());
        s->_fixture = b2->CreateFixture(&fd);
    }
    body->_b2 = b2;
    // Recording the starting transform keeps the next pullFromNodes from taking it for a move by
    // the game.
    body->_syncedPos = pos;
    body->_syncedRot = rot;
}

// The user data has to be zeroed before DestroyBody, which calls EndContact for touching contacts.
// _b2 is cleared even when destruction is postponed, so the body can join a world again with a new
// Box2D body while the old one waits.
void PhysicsWorld::removeBody(PhysicsBody* body) {
    if (!body || body->_world != this) return;
    _bodies.erase(std::remove(_bodies.begin(), _bodies.end(), body), _bodies.end());
    body->_world = nullptr;
    if (b2Body* b2 = body->_b2) {
        // Its contacts must not name the body's shapes any more.
        for (b2Fixture* f = b2->GetFixtureList(); f; f = f->GetNext()) f->GetUserData().pointer = 0;
        if (_b2->IsLocked())
            _pendingDestroy.push_back(b2);
        else
            _b2->DestroyBody(b2);
    }
    body->_b2 = nullptr;
    for (auto& s : body->_shapes) s->_fixture = nullptr;
}

void PhysicsWorld::pullFromNodes() {
    for (PhysicsBody* b : _bodies) {
        if (!b->_b2) createB2Body(b);
        Node* n = b->_node;
        if (!n) continue;
        Vec2 pos = nodeWorldPosition(n);
        float rot = n->getRotation();
        // Compares with the last exchanged transform, so only moves made since then are applied.
        // The tolerance absorbs rounding from the trip through node space; without it a simulated
        // body could be reset by its own write-back. A node dragged from (100, 50) to (110, 50)
        // puts its body at (3.4375, 1.5625) m.
        if (!pos.fuzzyEquals(b->_syncedPos, 1e-3f) || std::fabs(rot - b->_syncedRot) > 1e-3f) {
            b->_b2->SetTransform(toB2(pos), -degToRad(rot));
            b->_b2->SetAwake(true);
            b->_syncedPos = pos;
            b->_syncedRot = rot;
        }
    }
}

void PhysicsWorld::pushToNodes() {
    for (PhysicsBody* b : _bodies) {
        if (!b->_b2 || !b->_dynamic || !b->_node) continue;
        Node* n = b->_node;
        Vec2 pos = fromB2(b->_b2->GetPosition());
        float rot = -radToDeg(b->_b2->GetAngle());
        Node* parent = n->getParent();
        n->setPosition(parent ? parent->convertToNodeSpace(pos) : pos);
        n->setRotation(rot);
        b->_syncedPos = nodeWorldPosition(n);
        b->_syncedRot = rot;
    }
}

void PhysicsWorld::step(float dt) {
    if (!(dt > 0)) return;
    pullFromNodes();
    // A dt of 0.1 s gives 3 steps of about 0.0333 s, and 1/60 s gives 1. Subtracting 1e-4 keeps a
    // quotient rounded just above a whole number from costing an extra step.
    int steps = std::max(1, static_cast<int>(std::ceil(dt / kMaxStep - 1e-4f)));
    float h = dt / static_cast<float>(steps);
    for (int i = 0; i < steps; ++i) {
        _b2->Step(h, 8, 3);
        auto doomed = std::move(_pendingDestroy);
        _pendingDestroy.clear();
        for (b2Body* b2 : doomed) _b2->DestroyBody(b2);
        for (PhysicsBody* b : _bodies)  // bodies that arrived during the step
            if (!b->_b2) createB2Body(b);
    }
    pushToNodes();
}

// Gives the rest of the engine callbacks for making, stepping and deleting worlds. create hands
// over a raw pointer, which its receiver has to pass to destroy.
void installPhysicsHooks() {
    auto& h = physicsHooks();
    h.create = [](Scene* s) -> PhysicsWorld* { return new (std::nothrow) PhysicsWorld(s); };
    h.step = [](PhysicsWorld* w, float dt) { w->step(dt); };
    h.destroy = [](PhysicsWorld* w) { delete w; };
}

}  // namespace pb
