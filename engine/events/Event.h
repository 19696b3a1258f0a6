#pragma once
// Events handed to listeners. They are plain objects made on the stack by the
// code that dispatches them; listeners get a pointer valid for the call only.
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/scene/Director.h"  // KeyCode

namespace pb {

class Node;
class Touch;

class Event {
public:
    enum class Type { Touch, Keyboard, Acceleration, Custom, PhysicsContact };

    explicit Event(Type t) : _type(t) {}
    virtual ~Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Type getType() const { return _type; }
    // No listener after the current one sees this event.
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }
    // Node of the listener being called (null for fixed-priority listeners).
    Node* getCurrentTarget() const { return _currentTarget; }
    void setCurrentTarget(Node* n) { _currentTarget = n; }

private:
    Type _type;
    bool _stopped = false;
    Node* _currentTarget = nullptr;
};

class EventTouch : public Event {
public:
    enum class EventCode { Began, Moved, Ended, Cancelled };
    EventTouch(EventCode code, std::vector<Touch*> touches)
        : Event(Type::Touch), _code(code), _touches(std::move(touches)) {}
    EventCode getEventCode() const { return _code; }
    const std::vector<Touch*>& getTouches() const { return _touches; }

private:
    EventCode _code;
    std::vector<Touch*> _touches;
};

// Back and Escape are the same key to the game (the phone's back button is
// Escape on the desktop); Backspace is also accepted where the game says so.
inline bool isBackKey(KeyCode k) { return k == KeyCode::Back || k == KeyCode::Escape; }

class EventKeyboard : public Event {
public:
    using KeyCode = pb::KeyCode;
    EventKeyboard(KeyCode key, bool pressed) : Event(Type::Keyboard), _key(key), _pressed(pressed) {}
    KeyCode getKeyCode() const { return _key; }
    bool isPressed() const { return _pressed; }

private:
    KeyCode _key;
    bool _pressed;
};

struct Acceleration {
    double x = 0, y = 0, z = 0;
    double timestamp = 0;  // seconds of simulated time
};

class EventAcceleration : public Event {
public:
    explicit EventAcceleration(const Acceleration& a) : Event(Type::Acceleration), _acc(a) {}
    const Acceleration& getAcceleration() const { return _acc; }
    Acceleration* getAccelerationPtr() { return &_acc; }

private:
    Acceleration _acc;
};

class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& name, void* userData = nullptr)
        : Event(Type::Custom), _name(name), _userData(userData) {}
    const std::string& getEventName() const { return _name; }
    void setUserData(void* d) { _userData = d; }
    void* getUserData() const { return _userData; }

private:
    std::string _name;
    void* _userData;
};

}  // namespace pb
