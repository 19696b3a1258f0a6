#pragma once
// Listener kinds. A listener is registered once with the dispatcher, which
// retains it; to put the same callbacks on a second node, register a clone().
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/events/Event.h"
#include "engine/events/Touch.h"

namespace pb {

class Node;
class EventDispatcher;

class EventListener : public Ref {
public:
    enum class Type { TouchOneByOne, Keyboard, Acceleration, Custom, PhysicsContact };

    Type getType() const { return _type; }
    // False when a required callback is missing; such a listener is refused.
    virtual bool checkAvailable() const = 0;
    virtual EventListener* clone() = 0;

    // A disabled listener stays registered but receives nothing.
    void setEnabled(bool e) { _enabled = e; }
    bool isEnabled() const { return _enabled; }

    bool isRegistered() const { return _registered; }
    // Paused with its node (the node left the running scene or was paused).
    bool isPaused() const { return _paused; }
    Node* getAssociatedNode() const { return _node; }
    // 0 for scene-graph listeners.
    int getFixedPriority() const { return _fixedPriority; }

protected:
    explicit EventListener(Type t) : _type(t) {}
    // Called by the dispatcher for an event of this listener's kind (touches
    // are routed by the dispatcher itself).
    virtual void onEvent(Event* /*event*/) {}
    // Called when the dispatcher drops the listener.
    virtual void onUnregistered() {}

private:
    friend class EventDispatcher;
    Type _type;
    bool _enabled = true;
    bool _registered = false;
    bool _paused = false;
    Node* _node = nullptr;
    int _fixedPriority = 0;
    unsigned long _serial = 0;  // registration order, the tie-breaker
};

class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    EventListenerTouchOneByOne() : EventListener(Type::TouchOneByOne) {}
    ~EventListenerTouchOneByOne() override;
    bool init() { return true; }

    // Return true to claim the touch: its moves, end or cancel then come here.
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    // A claimed touch goes to no listener behind this one.
    void setSwallowTouches(bool s) { _swallow = s; }
    bool isSwallowTouches() const { return _swallow; }

    bool checkAvailable() const override { return static_cast<bool>(onTouchBegan); }
    EventListenerTouchOneByOne* clone() override;

    bool hasClaimed(const Touch* t) const;
    size_t claimedCount() const { return _claimed.size(); }

protected:
    void onUnregistered() override { releaseClaims(); }

private:
    friend class EventDispatcher;
    void claim(Touch* t);
    void unclaim(Touch* t);
    void releaseClaims();
    bool _swallow = false;
    std::vector<RefPtr<Touch>> _claimed;
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    EventListenerKeyboard() : EventListener(Type::Keyboard) {}
    bool init() { return true; }

    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;

    bool checkAvailable() const override { return onKeyPressed || onKeyReleased; }
    EventListenerKeyboard* clone() override;

protected:
    void onEvent(Event* event) override;
};

class EventListenerAcceleration : public EventListener {
public:
    using Callback = std::function<void(Acceleration*, Event*)>;
    static EventListenerAcceleration* create(const Callback& cb);
    EventListenerAcceleration() : EventListener(Type::Acceleration) {}
    bool init(const Callback& cb) { onAccelerationEvent = cb; return true; }

    Callback onAccelerationEvent;

    bool checkAvailable() const override { return static_cast<bool>(onAccelerationEvent); }
    EventListenerAcceleration* clone() override;

protected:
    void onEvent(Event* event) override;
};

class EventListenerCustom : public EventListener {
public:
    using Callback = std::function<void(EventCustom*)>;
    static EventListenerCustom* create(const std::string& eventName, const Callback& cb);
    EventListenerCustom() : EventListener(Type::Custom) {}
    bool init(const std::string& eventName, const Callback& cb) {
        _eventName = eventName;
        _callback = cb;
        return true;
    }

    const std::string& getEventName() const { return _eventName; }
    bool checkAvailable() const override { return static_cast<bool>(_callback); }
    EventListenerCustom* clone() override;

protected:
    void onEvent(Event* event) override;

private:
    std::string _eventName;
    Callback _callback;
};

}  // namespace pb
