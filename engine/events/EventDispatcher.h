#pragma once
// Routes events to listeners.
//
// Order: fixed-priority listeners below 0 (lowest value first), then
// scene-graph listeners front-most node first (higher global z-order first,
// then the node drawn later first: a node's children with local z >= 0 are in
// front of it, those below 0 behind it), then fixed priorities above 0.
//
// Touches are one-by-one: a listener that returns true from onTouchBegan claims
// the touch and alone gets its moves, end or cancel; a claiming listener that
// swallows hides the touch from every listener behind it.
//
// A listener on a node gets nothing while the node is not running or is
// paused. Removing listeners from a handler is safe: a removed listener gets
// nothing more, not even the rest of the current event. Listeners added from a
// handler take part from the next event on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/events/EventListener.h"

namespace pb {

class Node;
class Event;
class Touch;

class EventDispatcher : public Ref {
public:
    EventDispatcher();
    ~EventDispatcher() override;

    // Listener ordered by the scene graph (front-most node first). Retained.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // Lower priority value first; priority 0 is reserved for scene-graph listeners.
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    // Custom listener for a named event, fixed priority 1.
    EventListenerCustom* addCustomEventListener(const std::string& name, const std::function<void(EventCustom*)>& cb);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeCustomEventListeners(const std::string& name);
    void removeEventListenersForType(EventListener::Type type);
    void removeAllEventListeners();
    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);
    // A disabled dispatcher delivers nothing.
    void setEnabled(bool e) { _enabled = e; }
    bool isEnabled() const { return _enabled; }

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& name, void* userData = nullptr);

    // Registered listeners (all kinds), and those of one node.
    size_t getListenerCount() const;
    std::vector<EventListener*> getListenersForTarget(const Node* target) const;

    // Fingers that are down, by id. The director's input phase keeps these so
    // a touch keeps one object (and its start and previous points) from began
    // to end.
    Touch* findTouch(int id) const;
    Touch* beginTouch(int id, const Vec2& location);
    void forgetTouch(int id);
    std::vector<int> getActiveTouchIds() const;

    struct Impl;

private:
    bool addListener(EventListener* listener);
    void unregister(EventListener* listener);
    void dispatchTouchEvent(class EventTouch* event);
    std::vector<EventListener*> orderedListeners(EventListener::Type type, const std::string* customName) const;

    std::unique_ptr<Impl> _impl;
    bool _enabled = true;
};

}  // namespace pb
