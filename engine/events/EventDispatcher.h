#pragma once
// Declaration shared with Node; the full dispatcher lives here too.
// (Implementation owned by the events module.)
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace pb {

class Node;
class Event;
class EventListener;

class EventDispatcher : public Ref {
public:
    EventDispatcher();
    ~EventDispatcher() override;

    // Listener ordered by the scene graph (front-most node first). Retained.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // Lower priority value first; priority 0 is reserved for scene-graph listeners.
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    // Custom listener for a named event, fixed priority 1.
    EventListener* addCustomEventListener(const std::string& name, const std::function<void(Event*)>& cb);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeCustomEventListeners(const std::string& name);
    void removeAllEventListeners();
    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);
    void setEnabled(bool e) { _enabled = e; }
    bool isEnabled() const { return _enabled; }

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& name, void* userData = nullptr);

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
    bool _enabled = true;
};

}  // namespace pb
