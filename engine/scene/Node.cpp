/*
 * Implements the scene tree: transforms, inherited colour and opacity, child order, lifecycle
 * hooks and drawing. Setters mark the cached matrix or the child order as dirty, and both are
 * rebuilt when next needed. A parent holds one reference to each child, taken in insertChild and
 * given back in detachChild or the destructor. Entering the running tree resumes a node's actions,
 * timers and listeners; leaving pauses them, and cleanup removes them. Each frame visit walks down
 * the tree, handing every child the world transform and flags of its parent.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/actions/Action.h"
#include "engine/base/Log.h"
#include "engine/actions/ActionManager.h"
#include "engine/actions/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"

namespace pb {

// Shared by all nodes and raised on each insert or reorder, so siblings with equal z sort by who
// came last.
static unsigned g_arrival = 0;

Node* Node::create() { return createObject<Node>(); }

Node::Node() {}

Node::~Node() {
    // Children are owned: detach and release them without running hooks twice.
    for (Node* c : _children) {
        // Someone else may still hold the child, which would otherwise keep a pointer to a
        // destroyed parent.
        c->_parent = nullptr;
        c->release();  // the tree owns its children through plain pointers
    }
    _children.clear();
    _programStateRef = nullptr;
    // These managers file entries under this node's address, so they are removed before the
    // address becomes invalid. A null Director is allowed for.
    if (auto* d = Director::peekInstance()) {
        if (d->getActionManager()) d->getActionManager()->removeAllActionsFromTarget(this);
        if (d->getScheduler()) d->getScheduler()->unscheduleAllForTarget(this);
        if (d->getEventDispatcher()) d->getEventDispatcher()->removeEventListenersForTarget(this);
    }
}

// --- transform -------------------------------------------------------------

void Node::setPosition(const Vec2& p) {
    // An unchanged value returns early and so keeps the cached matrix valid.
    if (_position == p) return;
    _position = p;
    _transformDirty = true;
}

void Node::setNormalizedPosition(const Vec2& p) {
    if (_parent) {
        // Converted once, against the parent's size at this moment: (0.5, 0.25) in a 200x100
        // parent becomes (100, 25). Without a parent the call does nothing.
        const Size& s = _parent->getContentSize();
        setPosition(Vec2(p.x * s.width, p.y * s.height));
    }
}

void Node::setAnchorPoint(const Vec2& a) {
    if (_anchorPoint == a) return;
    _anchorPoint = a;
    _transformDirty = true;
}

void Node::setContentSize(const Size& s) {
    if (_contentSize == s) return;
    _contentSize = s;
    _transformDirty = true;
}

void Node::setScaleX(float s) { _scaleX = s; _transformDirty = true; }
void Node::setScaleY(float s) { _scaleY = s; _transformDirty = true; }
void Node::setRotation(float deg) { _rotation = deg; _transformDirty = true; }

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    _ignoreAnchor = ignore;
    _transformDirty = true;
}

void Node::setAdditionalTransform(const AffineTransform& t) {
    _additional = t;
    _useAdditional = !t.isIdentity();
    _transformDirty = true;
}

// Rebuilds the cached matrix only when a setter has marked it dirty. For a 100x50 node with centre
// anchor, scale 2, no rotation and position (300, 200), the anchor is (50, 25), x0 and y0 are -100
// and -50, and the node's origin lands at (200, 150).
const AffineTransform& Node::nodeToParent() const {
    if (_transformDirty) {
        Vec2 ap = getAnchorPointInPoints();
        Vec2 pos = _position;
        // Cancels the anchor offset, so at scale 1 without rotation the node's origin lands
        // exactly on the position.
        if (_ignoreAnchor) pos += ap;
        // Pivot at the anchor: move the anchor to the origin, scale, rotate
        // (clockwise degrees), then move to the position. Written out: the
        // product of those four, term for term, without the terms that are
        // exactly zero (every node whose transform changes pays for this).
        // Stored field by field: a whole copy read back at once would wait
        // for the separate stores to land.
        const float x0 = -ap.x * _scaleX, y0 = -ap.y * _scaleY;
        AffineTransform& t = _transform;
        if (_rotation != 0) {
            // Negated because the matrix below turns counter-clockwise for positive angles. At 90
            // degrees s is -1 and c is 0, so the x axis (1, 0) maps to (0, -1).
            float r = -degToRad(_rotation);
            float s, c;
#if defined(__GLIBC__)
            // One call for both (this libm's sincosf gives sinf's and cosf's bits).
            sincosf(r, &s, &c);
#else
            s = std::sin(r);
            c = std::cos(r);
#endif
            t.a = _scaleX * c;
            t.b = _scaleX * s;
            t.c = _scaleY * -s;
            t.d = _scaleY * c;
            t.tx = x0 * c + y0 * -s + pos.x;
            t.ty = x0 * s + y0 * c + pos.y;
        } else {
            t.a = _scaleX;
            t.b = 0;
            t.c = 0;
            t.d = _scaleY;
            t.tx = x0 + pos.x;
            t.ty = y0 + pos.y;
        }
        // Applied after scale, rotation and position, and so in the parent's space.
        if (_useAdditional) t = AffineTransform(t).concat(_additional);
        _transformDirty = false;
    }
    return _transform;
}

AffineTransform Node::getNodeToParentAffineTransform() const { return nodeToParent(); }

AffineTransform Node::getNodeToWorldAffineTransform() const {
    AffineTransform t = getNodeToParentAffineTransform();
    // Goes from the node outwards, so each ancestor applies to the result so far. The product
    // isn't cached: a call costs one concat per ancestor.
    for (const Node* p = _parent; p; p = p->_parent) t = t.concat(p->getNodeToParentAffineTransform());
    return t;
}

Rect Node::getBoundingBox() const {
    return getNodeToParentAffineTransform().applyRect(Rect(0, 0, _contentSize.width, _contentSize.height));
}

Rect Node::getBoundingBoxInWorld() const {
    return getNodeToWorldAffineTransform().applyRect(Rect(0, 0, _contentSize.width, _contentSize.height));
}

Vec2 Node::convertToNodeSpace(const Vec2& world) const { return getWorldToNodeAffineTransform().apply(world); }
Vec2 Node::convertToWorldSpace(const Vec2& local) const { return getNodeToWorldAffineTransform().apply(local); }
// The AR variants measure from the anchor point instead of the node's origin. In a 100x50 node
// with centre anchor, local (60, 25) becomes (10, 0).
Vec2 Node::convertToNodeSpaceAR(const Vec2& world) const { return convertToNodeSpace(world) - getAnchorPointInPoints(); }
Vec2 Node::convertToWorldSpaceAR(const Vec2& local) const { return convertToWorldSpace(local + getAnchorPointInPoints()); }
// The touch is dereferenced unchecked, so callers must pass a non-null one.
Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const { return convertToNodeSpace(touch->getLocation()); }
Vec2 Node::convertTouchToNodeSpaceAR(const Touch* touch) const { return convertToNodeSpaceAR(touch->getLocation()); }

bool Node::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->_parent)
        if (!n->_visible) return false;
    return true;
}

// --- colour and opacity ------------------------------------------------------

void Node::setOpacity(uint8_t o) {
    // The node's own value is kept apart from the displayed one, so a later change in the parent
    // can be applied again without loss.
    _realOpacity = o;
    uint8_t parentOpacity = 255;
    if (_parent && _parent->isCascadeOpacityEnabled()) parentOpacity = _parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    // The product is computed as int, so it cannot overflow, and the division rounds down: 128
    // under a parent at 128 gives 16384 / 255 = 64.
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255);
    if (_cascadeOpacity)
        for (Node* c : _children) c->updateDisplayedOpacity(_displayedOpacity);
}

void Node::setCascadeOpacityEnabled(bool e) {
    if (_cascadeOpacity == e) return;
    _cascadeOpacity = e;
    // Switching off sends 255, which puts the children back to their own opacity instead of
    // leaving them at the last inherited value.
    uint8_t toChildren = e ? _displayedOpacity : 255;
    for (Node* c : _children) c->updateDisplayedOpacity(toChildren);
}

void Node::setColor(const Color3B& c) {
    _realColor = c;
    Color3B parentColor = Color3B::WHITE;
    if (_parent && _parent->isCascadeColorEnabled()) parentColor = _parent->getDisplayedColor();
    updateDisplayedColor(parentColor);
}

void Node::updateDisplayedColor(const Color3B& p) {
    // Each channel is scaled by the parent's, rounding down: 200 under 100 gives 20000 / 255 = 78.
    // White leaves the colour unchanged.
    _displayedColor = Color3B(static_cast<uint8_t>(_realColor.r * p.r / 255),
                              static_cast<uint8_t>(_realColor.g * p.g / 255),
                              static_cast<uint8_t>(_realColor.b * p.b / 255));
    if (_cascadeColor)
        for (Node* c : _children) c->updateDisplayedColor(_displayedColor);
}

void Node::setCascadeColorEnabled(bool e) {
    if (_cascadeColor == e) return;
    _cascadeColor = e;
    // White is the neutral factor here, as 255 is for opacity.
    Color3B toChildren = e ? _displayedColor : Color3B::WHITE;
    for (Node* c : _children) c->updateDisplayedColor(toChildren);
}

// --- children --------------------------------------------------------------

void Node::setLocalZOrder(int z) {
    if (_localZOrder == z) return;
    if (_parent) {
        // Goes through the parent because its child list has to be marked for sorting.
        _parent->reorderChild(this, z);
    } else {
        // Kept for later: addChild without a z argument reads it.
        _localZOrder = z;
    }
}

void Node::addChild(Node* child) { addChild(child, child ? child->_localZOrder : 0); }

void Node::addChild(Node* child, int z) {
    if (!child) return;
    if (child->_parent) {
        logWarning("addChild: node '%s' already has a parent", child->_name.c_str());
        return;
    }
    insertChild(child, z);
}

void Node::addChild(Node* child, int z, int tag) {
    if (!child) return;
    // Set before the insert, because a running parent calls onEnter at once and that hook may look
    // at the tag.
    child->_tag = tag;
    addChild(child, z);
}

void Node::addChild(Node* child, int z, const std::string& name) {
    if (!child) return;
    child->_name = name;
    addChild(child, z);
}

void Node::insertChild(Node* child, int z) {
    child->retain();  // the tree's own hold, let go in detachChild or ~Node
    child->_parent = this;
    child->_localZOrder = z;
    child->_orderOfArrival = ++g_arrival;
    _children.push_back(child);
    // The child is appended at the end; sorting waits until someone needs the order, so adding
    // many children costs one sort.
    _reorderDirty = true;
    // Inherit displayed colour/opacity from this node when it cascades.
    child->updateDisplayedOpacity(_cascadeOpacity ? _displayedOpacity : 255);
    child->updateDisplayedColor(_cascadeColor ? _displayedColor : Color3B::WHITE);
    // A parent that is already running will not enter again, so the child gets both hooks here.
    // This comes last so that they see parent, order and inherited colour in place.
    if (_running) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::reorderChild(Node* child, int z) {
    if (!child || child->_parent != this) return;
    child->_localZOrder = z;
    // A fresh number moves the child behind its siblings of equal z in the list, so it draws after
    // them, even if z itself didn't change.
    child->_orderOfArrival = ++g_arrival;
    _reorderDirty = true;
}

void Node::sortAllChildren() const {
    if (!_reorderDirty) return;
    // Ascending z, then arrival: children with (z, arrival) of (1, 3), (0, 7) and (0, 5) end up as
    // (0, 5), (0, 7), (1, 3).
    std::stable_sort(_children.begin(), _children.end(), [](const Node* a, const Node* b) {
        if (a->_localZOrder != b->_localZOrder) return a->_localZOrder < b->_localZOrder;
        return a->_orderOfArrival < b->_orderOfArrival;
    });
    _reorderDirty = false;
}

const std::vector<Node*>& Node::getChildren() const {
    sortAllChildren();
    // This is the live list, not a copy. Adding or removing children while looping over it
    // invalidates the iterators, so loops that run hooks go through forEachChildSafe.
    return _children;
}

Node* Node::getChildByTag(int tag) const {
    for (Node* c : _children)
        if (c->_tag == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    // When names repeat, the child lowest in z wins, then the one that arrived first.
    for (Node* c : getChildren())
        if (c->_name == name) return c;
    return nullptr;
}

Node* Node::findDescendantByName(const std::string& name) const {
    for (Node* c : getChildren()) {
        if (c->_name == name) return c;
        // Depth first: a child's whole subtree is searched before its next sibling. The node the
        // search starts from isn't tested itself.
        if (Node* d = c->findDescendantByName(name)) return d;
    }
    return nullptr;
}

void Node::detachChild(Node* child, size_t index, bool doCleanup) {
    // The exit hooks and cleanup run while _parent is still set, so they can reach the parent and
    // the scene.
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (doCleanup) child->cleanup();
    child->_parent = nullptr;
    // Find again: hooks may have changed the list.
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it != _children.end()) _children.erase(it);
    (void)index;
    // Comes last, as it may destroy the child; nothing may touch the pointer afterwards.
    child->release();  // the hold insertChild took
}

void Node::removeChild(Node* child, bool doCleanup) {
    if (!child) return;
    auto it = std::find(_children.begin(), _children.end(), child);
    // A node that isn't a direct child is ignored without a message.
    if (it == _children.end()) return;
    detachChild(child, static_cast<size_t>(it - _children.begin()), doCleanup);
}

void Node::removeChildByTag(int tag, bool doCleanup) {
    if (Node* c = getChildByTag(tag)) removeChild(c, doCleanup);
}

void Node::removeChildByName(const std::string& name, bool doCleanup) {
    if (Node* c = getChildByName(name)) removeChild(c, doCleanup);
}

void Node::removeAllChildrenWithCleanup(bool doCleanup) {
    // A copy with its own holds, because each removal changes _children and an exit hook may
    // remove siblings. A sibling already gone is then simply not found by removeChild.
    std::vector<RefPtr<Node>> kids(_children.begin(), _children.end());
    for (auto& c : kids) {
        // Goes through the virtual removeChild, so overrides such as Menu's see each removal.
        removeChild(c.get(), doCleanup);
        // Let go at once, so a child nobody else holds is destroyed before the next one is
        // removed.
        c = nullptr;
    }
}

void Node::removeFromParentAndCleanup(bool doCleanup) {
    // The parent's hold may be the last one, so this node may be gone when the call returns.
    if (_parent) _parent->removeChild(this, doCleanup);
}

Scene* Node::getScene() const {
    const Node* n = this;
    while (n->_parent) n = n->_parent;
    // Null when the topmost ancestor isn't a Scene, as for a tree not yet attached to one.
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

// --- lifecycle -------------------------------------------------------------

// The hooks may remove any child: each is held until every one has run, then
// let go first to last.
template <class F>
static void forEachChildSafe(const std::vector<Node*>& children, F f) {
    std::vector<RefPtr<Node>> kids(children.begin(), children.end());
    for (auto& c : kids) f(c.get());
    for (auto& c : kids) c = nullptr;
}

void Node::onEnter() {
    // Set before the children's hooks, so a child added by one of them is entered by insertChild.
    // The _running test below skips children that have already entered.
    _running = true;
    forEachChildSafe(getChildren(), [](Node* c) { if (!c->_running) c->onEnter(); });
    resume();
}

void Node::onEnterTransitionDidFinish() {
    forEachChildSafe(getChildren(), [](Node* c) { c->onEnterTransitionDidFinish(); });
}

void Node::onExitTransitionDidStart() {
    forEachChildSafe(getChildren(), [](Node* c) { c->onExitTransitionDidStart(); });
}

void Node::onExit() {
    pause();
    // Cleared before the children's hooks, so a child added during the exit isn't entered.
    _running = false;
    forEachChildSafe(getChildren(), [](Node* c) { if (c->_running) c->onExit(); });
}

void Node::cleanup() {
    // Removes for good what onExit merely pauses, here and in the whole subtree. Removing a node
    // with cleanup false skips this, so its actions and timers resume when it enters again.
    stopAllActions();
    unscheduleAllCallbacks();
    if (auto* d = Director::getInstance()->getEventDispatcher()) d->removeEventListenersForTarget(this);
    forEachChildSafe(_children, [](Node* c) { c->cleanup(); });
}

// --- actions ---------------------------------------------------------------

static ActionManager* am() { return Director::getInstance()->getActionManager(); }
static Scheduler* sched() { return Director::getInstance()->getScheduler(); }

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // Outside the running tree the action starts paused; resume in onEnter sets it going. The
    // timers below follow the same rule.
    am()->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() { am()->removeAllActionsFromTarget(this); }
void Node::stopAction(Action* a) { am()->removeAction(a); }
void Node::stopActionByTag(int tag) { am()->removeActionByTag(tag, this); }
void Node::stopAllActionsByTag(int tag) { am()->removeAllActionsByTag(tag, this); }
Action* Node::getActionByTag(int tag) const { return am()->getActionByTag(tag, this); }
size_t Node::getNumberOfRunningActions() const { return am()->getNumberOfRunningActionsInTarget(this); }

void Node::scheduleUpdate() {
    // The lambda holds a bare this, which is why the destructor unschedules everything for this
    // node.
    sched()->scheduleUpdate(this, [this](float dt) { update(dt); }, !_running);
}
void Node::unscheduleUpdate() { sched()->unscheduleUpdate(this); }
void Node::schedule(const SchedFunc& fn, const std::string& key) { schedule(fn, 0, key); }
void Node::schedule(const SchedFunc& fn, float interval, const std::string& key) {
    schedule(fn, interval, Scheduler::REPEAT_FOREVER, 0, key);
}
void Node::schedule(const SchedFunc& fn, float interval, unsigned repeat, float delay, const std::string& key) {
    sched()->schedule(fn, this, interval, repeat, delay, !_running, key);
}
void Node::scheduleOnce(const SchedFunc& fn, float delay, const std::string& key) {
    sched()->schedule(fn, this, 0, 0, delay, !_running, key);
}
void Node::unschedule(const std::string& key) { sched()->unschedule(key, this); }
void Node::unscheduleAllCallbacks() {
    sched()->unscheduleAllForTarget(this);
}
bool Node::isScheduled(const std::string& key) const { return sched()->isScheduled(key, this); }

void Node::pause() {
    am()->pauseTarget(this);
    sched()->pauseTarget(this);
    if (auto* d = Director::getInstance()->getEventDispatcher()) d->pauseEventListenersForTarget(this);
}

void Node::resume() {
    am()->resumeTarget(this);
    sched()->resumeTarget(this);
    if (auto* d = Director::getInstance()->getEventDispatcher()) d->resumeEventListenersForTarget(this);
}

// --- drawing ---------------------------------------------------------------

void Node::visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t parentFlags) {
    // Skips the whole subtree. A dirty transform stays dirty, so the change is still flagged once
    // the node is visible again.
    if (!_visible) return;
    uint32_t flags = parentFlags;
    // Must be read before nodeToParent, which clears _transformDirty. The flag is passed on to the
    // descendants, whose world transforms change as well.
    if (_transformDirty) flags |= kFlagTransformDirty;
    AffineTransform world = nodeToParent().concat(parentTransform);
    // The two loops share i and need sorted children: negative z first, then the node itself, then
    // the rest. With children at z -1, 0 and 2 the order is -1, this node, 0, 2.
    sortAllChildren();
    size_t i = 0;
    // Copy: a draw may not change the tree, but a custom command might.
    for (; i < _children.size() && _children[i]->_localZOrder < 0; ++i) _children[i]->visit(renderer, world, flags);
    draw(renderer, world, flags);
    for (; i < _children.size(); ++i) _children[i]->visit(renderer, world, flags);
}

std::string Node::describeTree(int depth) const {
    std::ostringstream os;
    // Each level indents by two spaces, so with depth 0 at the top a grandchild's line starts with
    // four.
    os << std::string(depth * 2, ' ') << (_name.empty() ? "<node>" : _name) << " tag=" << _tag << " pos=("
       << _position.x << "," << _position.y << ") size=(" << _contentSize.width << "x" << _contentSize.height
       << ")" << (_visible ? "" : " hidden") << "\n";
    for (Node* c : getChildren()) os << c->describeTree(depth + 1);
    return os.str();
}

}  // namespace pb
