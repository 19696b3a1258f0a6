/*
 * Registers listeners and delivers each event to those of the matching type: negative priorities
 * first, then scene-graph listeners front to back, then positive priorities. Additions go through
 * addListener and removals through unregister, which keep the main list, the per-node index and
 * the listener's flags in step. A dispatch walks a held snapshot and rechecks each listener just
 * before its call, so handlers may change registrations. Touches take a separate path, where
 * claiming a began entitles a listener to that finger's later phases. The table of fingers that
 * are down is kept here for the input phase.
 */
#include "engine/events/EventDispatcher.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/events/Event.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/scene/Node.h"

namespace pb {

// The listeners vector owns the counts, while byNode has plain pointers to the same objects, so a
// listener has to leave byNode no later than its last count goes. The serial only rises and
// settles ties between equal priorities.
struct EventDispatcher::Impl {
    std::vector<RefPtr<EventListener>> listeners;  // registration order
    std::unordered_map<const Node*, std::vector<EventListener*>> byNode;  // held by listeners
    std::map<int, RefPtr<Touch>> touches;
    unsigned long serial = 0;
};

namespace {

// Keeps a snapshot of listeners alive while their handlers run, whatever the
// handlers remove, and lets them go front to back.
struct HoldAll {
    explicit HoldAll(const std::vector<EventListener*>& v) : held(v.begin(), v.end()) {}
    // The standard leaves open in which order a vector destroys its elements, so the references
    // are dropped by hand, first to last.
    ~HoldAll() {
        for (auto& l : held) l = nullptr;
    }
    std::vector<RefPtr<EventListener>> held;
};

std::vector<EventListener*> plain(const std::vector<RefPtr<EventListener>>& v) {
    std::vector<EventListener*> out;
    out.reserve(v.size());
    for (const auto& l : v) out.push_back(l.get());
    return out;
}

// Asked right before each call, not when the list is built, so a listener that an earlier handler
// removed, disabled or paused is skipped within the same dispatch. One tied to a node also needs
// that node to be running; a fixed-priority listener has no node and passes.
bool deliverable(const EventListener* l) {
    if (!l->isRegistered() || !l->isEnabled() || l->isPaused()) return false;
    Node* n = l->getAssociatedNode();
    return !n || n->isRunning();
}

const Node* rootOf(const Node* n) {
    while (n->getParent()) n = n->getParent();
    return n;
}

// Draw order: children with local z < 0, the node, then the other children.
void numberInDrawOrder(const Node* n, std::unordered_map<const Node*, unsigned>& order, unsigned& next) {
    // Example: a node with childless children at local z -1 and 2, starting from next = 0, gives
    // the first child 0, the node itself 1 and the second child 2.
    const auto& kids = n->getChildren();  // sorted by local z, then arrival
    size_t i = 0;
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) numberInDrawOrder(kids[i], order, next);
    order[n] = next++;
    for (; i < kids.size(); ++i) numberInDrawOrder(kids[i], order, next);
}

// Calls a handler with the listener's node kept alive, so a handler that
// removes its own node from the tree can still finish.
template <class F>
void callWithTarget(Event* e, EventListener* l, F&& f) {
    RefPtr<Node> n(l->getAssociatedNode());
    e->setCurrentTarget(n.get());
    f();
    // The local reference may be the node's last one and ends with this function, so the event
    // must not go on pointing at the node.
    e->setCurrentTarget(nullptr);
}

}  // namespace

EventDispatcher::EventDispatcher() : _impl(std::make_unique<Impl>()) {}

// Goes through unregister for each listener, so one that is still held elsewhere gets its hook
// call and ends up marked as unregistered.
EventDispatcher::~EventDispatcher() {
    removeAllEventListeners();
    _impl->touches.clear();
}

// The last step of every registration. A null is refused silently, the other refusals are logged,
// and a listener paused in an earlier registration starts unpaused.
bool EventDispatcher::addListener(EventListener* l) {
    if (!l) return false;
    if (l->_registered) {
        logWarning("EventDispatcher: listener already registered; register a clone() for a second target");
        return false;
    }
    if (!l->checkAvailable()) {
        logWarning("EventDispatcher: listener refused, its required callback is not set");
        return false;
    }
    l->_registered = true;
    l->_paused = false;
    l->_serial = ++_impl->serial;
    _impl->listeners.emplace_back(l);
    return true;
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!node) {
        logWarning("EventDispatcher: scene-graph listener needs a node");
        return;
    }
    // Unfit listeners are turned away before the node and priority are written. Otherwise,
    // refusing one that is already registered would still overwrite its present binding.
    if (!listener || listener->_registered || !listener->checkAvailable()) {
        addListener(listener);  // logs why
        return;
    }
    listener->_node = node;
    // Scene-graph listeners carry priority 0, but sorting tells them apart by their node, not by
    // this number.
    listener->_fixedPriority = 0;
    addListener(listener);
    _impl->byNode[node].push_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
    if (fixedPriority == 0) {
        logWarning("EventDispatcher: fixed priority 0 is reserved for scene-graph listeners; listener refused");
        return;
    }
    if (!listener || listener->_registered) {
        addListener(listener);
        return;
    }
    listener->_node = nullptr;
    listener->_fixedPriority = fixedPriority;
    addListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& name,
                                                             const std::function<void(EventCustom*)>& cb) {
    auto* l = EventListenerCustom::create(name, cb);
    if (!l) return nullptr;
    addEventListenerWithFixedPriority(l, 1);
    // The priority call returns nothing, so the listener's own flag tells whether it was accepted.
    return l->isRegistered() ? l : nullptr;
}

// Drops one listener from every index and releases the dispatcher's hold on
// it. Snapshots being dispatched hold their own references.
void EventDispatcher::unregister(EventListener* l) {
    auto& v = _impl->listeners;
    auto it = std::find(v.begin(), v.end(), l);
    // A listener that is no longer listed is left alone, and its hook does not run a second time.
    if (it == v.end()) return;
    RefPtr<EventListener> held = std::move(*it);  // let go last, after the hook
    v.erase(it);
    if (Node* n = l->_node) {
        auto bn = _impl->byNode.find(n);
        if (bn != _impl->byNode.end()) {
            auto& nl = bn->second;
            nl.erase(std::remove(nl.begin(), nl.end(), l), nl.end());
            // An emptied entry goes at once, so byNode has keys only for nodes that have
            // listeners.
            if (nl.empty()) _impl->byNode.erase(bn);
        }
    }
    // State is reset before the hook, which therefore finds the listener out of both indexes,
    // unregistered and without a node.
    l->_registered = false;
    l->_node = nullptr;
    l->onUnregistered();
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (listener && listener->_registered) unregister(listener);
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    auto bn = _impl->byNode.find(target);
    if (bn != _impl->byNode.end()) {
        // A copy, because unregister shrinks this very vector and erases its map entry when the
        // last listener goes.
        std::vector<EventListener*> list = bn->second;
        for (auto* l : list) unregister(l);
    }
    if (recursive)
        for (Node* c : target->getChildren()) removeEventListenersForTarget(c, true);
}

void EventDispatcher::removeCustomEventListeners(const std::string& name) {
    // Matches are gathered first and dropped afterwards, since unregister erases from the vector
    // being walked here.
    std::vector<EventListener*> doomed;
    for (const auto& l : _impl->listeners)
        if (l->getType() == EventListener::Type::Custom &&
            static_cast<EventListenerCustom*>(l.get())->getEventName() == name)
            doomed.push_back(l.get());
    for (auto* l : doomed) unregister(l);
}

void EventDispatcher::removeEventListenersForType(EventListener::Type type) {
    std::vector<EventListener*> doomed;
    for (const auto& l : _impl->listeners)
        if (l->getType() == type) doomed.push_back(l.get());
    for (auto* l : doomed) unregister(l);
}

void EventDispatcher::removeAllEventListeners() {
    std::vector<EventListener*> doomed = plain(_impl->listeners);
    for (auto* l : doomed) unregister(l);
}

// Pausing only sets a flag that deliverable() tests, so registration and order are kept. A
// listener added to the target later starts unpaused, even if its neighbours are paused.
void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    auto bn = _impl->byNode.find(target);
    if (bn != _impl->byNode.end())
        for (auto* l : bn->second) l->_paused = true;
    if (recursive)
        for (Node* c : target->getChildren()) pauseEventListenersForTarget(c, true);
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    auto bn = _impl->byNode.find(target);
    if (bn != _impl->byNode.end())
        for (auto* l : bn->second) l->_paused = false;
    if (recursive)
        for (Node* c : target->getChildren()) resumeEventListenersForTarget(c, true);
}

size_t EventDispatcher::getListenerCount() const { return _impl->listeners.size(); }

// Returns a copy, empty for a node without listeners, so the caller can add or remove listeners
// while walking it.
std::vector<EventListener*> EventDispatcher::getListenersForTarget(const Node* target) const {
    auto bn = _impl->byNode.find(target);
    return bn == _impl->byNode.end() ? std::vector<EventListener*>{} : bn->second;
}

// Builds the order afresh for every dispatch, so a changed parent, z order or priority counts from
// the next event on. Fixed priorities 2, -1 and 1 plus two scene nodes come out as -1, front node,
// back node, 1, 2.
std::vector<EventListener*> EventDispatcher::orderedListeners(EventListener::Type type,
                                                              const std::string* customName) const {
    std::vector<EventListener*> before, graph, after;
    for (const auto& held : _impl->listeners) {
        EventListener* l = held.get();
        if (l->getType() != type) continue;
        // The cast relies on callers passing a name only together with the Custom type, which the
        // line above has already filtered for.
        if (customName && static_cast<EventListenerCustom*>(l)->getEventName() != *customName) continue;
        if (l->_node)
            graph.push_back(l);
        else
            (l->_fixedPriority < 0 ? before : after).push_back(l);
    }
    // Serials differ between registrations, so no two listeners compare equal and std::sort, which
    // is not stable, still gives a repeatable order.
    auto byPriority = [](const EventListener* a, const EventListener* b) {
        if (a->_fixedPriority != b->_fixedPriority) return a->_fixedPriority < b->_fixedPriority;
        return a->_serial < b->_serial;
    };
    std::sort(before.begin(), before.end(), byPriority);
    std::sort(after.begin(), after.end(), byPriority);

    // With one listener or none there is nothing to sort, which saves walking the whole tree.
    if (graph.size() > 1) {
        // Number every node of each tree that holds a listener in draw order.
        std::unordered_map<const Node*, unsigned> order;
        std::vector<const Node*> roots;
        for (auto* l : graph) {
            const Node* r = rootOf(l->_node);
            if (std::find(roots.begin(), roots.end(), r) == roots.end()) roots.push_back(r);
        }
        // One counter runs through all the trees, so no two nodes share a number. With equal
        // global z, nodes of a later root count as in front of those of an earlier one.
        unsigned next = 0;
        for (const Node* r : roots) numberInDrawOrder(r, order, next);
        // The reverse of drawing: higher global z first, then the higher draw number, so the node
        // drawn last is asked first. With equal global z and numbers 0, 1 and 2, node 2 leads.
        // Listeners on the same node go by registration.
        std::sort(graph.begin(), graph.end(), [&](const EventListener* a, const EventListener* b) {
            float za = a->_node->getGlobalZOrder(), zb = b->_node->getGlobalZOrder();
            if (za != zb) return za > zb;
            unsigned oa = order[a->_node], ob = order[b->_node];
            if (oa != ob) return oa > ob;
            return a->_serial < b->_serial;
        });
    }

    std::vector<EventListener*> out;
    out.reserve(before.size() + graph.size() + after.size());
    out.insert(out.end(), before.begin(), before.end());
    out.insert(out.end(), graph.begin(), graph.end());
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

static EventListener::Type listenerTypeFor(Event::Type t) {
    switch (t) {
        case Event::Type::Touch: return EventListener::Type::TouchOneByOne;
        case Event::Type::Keyboard: return EventListener::Type::Keyboard;
        case Event::Type::Acceleration: return EventListener::Type::Acceleration;
        case Event::Type::Custom: return EventListener::Type::Custom;
        case Event::Type::PhysicsContact: return EventListener::Type::PhysicsContact;
    }
    // Each enumerator returns above, so only a value outside the enum gets here.
    return EventListener::Type::Custom;
}

void EventDispatcher::dispatchEvent(Event* event) {
    // Events sent while the dispatcher is disabled are dropped, not kept for later.
    if (!_enabled || !event) return;
    if (event->getType() == Event::Type::Touch) {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        return;
    }
    const std::string* name = nullptr;
    if (event->getType() == Event::Type::Custom) name = &static_cast<EventCustom*>(event)->getEventName();
    std::vector<EventListener*> list = orderedListeners(listenerTypeFor(event->getType()), name);
    // A handler may unregister a listener further down the list. This hold keeps that object
    // alive, so deliverable() can still read its flags and skip it.
    HoldAll hold(list);
    for (auto* l : list) {
        if (!deliverable(l)) continue;
        callWithTarget(event, l, [&] { l->onEvent(event); });
        if (event->isStopped()) break;
    }
}

// Handlers have finished by the time this returns, so userData may point to the caller's locals.
void EventDispatcher::dispatchCustomEvent(const std::string& name, void* userData) {
    EventCustom ev(name, userData);
    dispatchEvent(&ev);
}

// Offers a began to the listeners in order, and a true answer claims the finger. Later phases go
// only to claimants. If the front listener claims and swallows, the one behind never sees the
// began, so it has no claim and gets no moves or end for that finger either.
void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    std::vector<EventListener*> list = orderedListeners(EventListener::Type::TouchOneByOne, nullptr);
    HoldAll hold(list);
    const auto code = event->getEventCode();
    const bool finishing = code == EventTouch::EventCode::Ended || code == EventTouch::EventCode::Cancelled;

    for (Touch* touch : event->getTouches()) {
        if (!touch) continue;
        // Handlers may make the touch table drop its reference while the loop still needs the
        // touch.
        RefPtr<Touch> keep(touch);
        for (auto* l : list) {
            if (!deliverable(l)) continue;
            auto* tl = static_cast<EventListenerTouchOneByOne*>(l);
            bool claimed = false;
            if (code == EventTouch::EventCode::Began) {
                callWithTarget(event, l, [&] { claimed = tl->onTouchBegan(touch, event); });
                // A listener removed by its own began handler keeps nothing.
                if (claimed && tl->isRegistered()) tl->claim(touch);
            } else if (tl->hasClaimed(touch)) {
                // The claim counts even if this phase has no handler: a swallowing listener
                // without onTouchMoved still hides the move from those behind it.
                claimed = true;
                // Given up before the handler runs, so the finger already counts as finished for
                // this listener during its own ended or cancelled call.
                if (finishing) tl->unclaim(touch);
                const auto& handler = code == EventTouch::EventCode::Moved   ? tl->onTouchMoved
                                      : code == EventTouch::EventCode::Ended ? tl->onTouchEnded
                                                                             : tl->onTouchCancelled;
                if (handler) {
                    auto h = handler;  // the handler may reassign its own slot
                    callWithTarget(event, l, [&] { h(touch, event); });
                }
            }
            if (event->isStopped()) break;
            if (claimed && tl->isSwallowTouches()) break;
        }
        // This sweep walks the live list, not the snapshot, and also reaches claimants that the
        // loop above missed because a listener ahead stopped or swallowed the event.
        if (finishing) {
            // A claim held by a paused or disabled listener ends with the touch.
            for (const auto& l : _impl->listeners)
                if (l->getType() == EventListener::Type::TouchOneByOne)
                    static_cast<EventListenerTouchOneByOne*>(l.get())->unclaim(touch);
        }
        if (event->isStopped()) break;
    }
}

// --- touches that are down ------------------------------------------------

Touch* EventDispatcher::findTouch(int id) const {
    auto it = _impl->touches.find(id);
    return it == _impl->touches.end() ? nullptr : it->second.get();
}

Touch* EventDispatcher::beginTouch(int id, const Vec2& location) {
    // Any touch left under this id goes first, so if create() fails the id has no entry and the
    // finger's later moves and ends find nothing.
    forgetTouch(id);
    Touch* t = Touch::create(id, location);
    if (!t) return nullptr;
    // The table takes its own count here, which keeps the returned pointer valid until forgetTouch
    // drops it.
    _impl->touches[id].reset(t);
    return t;
}

void EventDispatcher::forgetTouch(int id) {
    auto it = _impl->touches.find(id);
    if (it == _impl->touches.end()) return;
    // Moved out so that the count is let go after the erase; if it is the last one, the touch is
    // destroyed when the table no longer lists it.
    RefPtr<Touch> t = std::move(it->second);
    _impl->touches.erase(it);
}

// The ids come in ascending order, as the map keeps them. Being a copy, the list can be walked
// while touches are forgotten, as the director does when a transition cancels held fingers.
std::vector<int> EventDispatcher::getActiveTouchIds() const {
    std::vector<int> ids;
    for (auto& [id, t] : _impl->touches) ids.push_back(id);
    return ids;
}

}  // namespace pb
