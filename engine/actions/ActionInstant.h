#pragma once
// Instant actions: calls, visibility, placement, removal. Each takes effect on
// its first step, so in the frame it starts.
#include <functional>

#include "engine/actions/Action.h"
#include "engine/base/Math.h"

namespace pb {

class Show : public ActionInstant {
public:
    static Show* create();
    bool init() { return true; }
    void update(float t) override;
    Show* clone() const override;
    ActionInstant* reverse() const override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    bool init() { return true; }
    void update(float t) override;
    Hide* clone() const override;
    ActionInstant* reverse() const override;
};

class ToggleVisibility : public ActionInstant {
public:
    static ToggleVisibility* create();
    bool init() { return true; }
    void update(float t) override;
    ToggleVisibility* clone() const override;
    ToggleVisibility* reverse() const override;
};

class Place : public ActionInstant {
public:
    static Place* create(const Vec2& position);
    bool init(const Vec2& p) { _position = p; return true; }
    void update(float t) override;
    Place* clone() const override;

private:
    Vec2 _position;
};

// Removes the target from its parent (with clean-up by default: its actions
// and schedules stop). Nothing after it in a sequence runs when it cleans up.
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    bool init(bool cleanup) { _cleanup = cleanup; return true; }
    void update(float t) override;
    RemoveSelf* clone() const override;
    RemoveSelf* reverse() const override;

private:
    bool _cleanup = true;
};

class CallFunc : public ActionInstant {
public:
    static CallFunc* create(const std::function<void()>& fn);
    bool init(const std::function<void()>& fn) { _fn = fn; return true; }
    void update(float t) override;
    CallFunc* clone() const override;
    CallFunc* reverse() const override;

private:
    std::function<void()> _fn;
};

// Calls with the action's target node.
class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(const std::function<void(Node*)>& fn);
    bool init(const std::function<void(Node*)>& fn) { _fn = fn; return true; }
    void update(float t) override;
    CallFuncN* clone() const override;
    CallFuncN* reverse() const override;

private:
    std::function<void(Node*)> _fn;
};

// Member function on a Ref-derived object, called with the action's target
// node and a data pointer.
using SEL_CallFuncND = void (Ref::*)(Node*, void*);
#define PB_CALLFUNCND_SELECTOR(sel) static_cast<::pb::SEL_CallFuncND>(&sel)

// Calls with the action's target node and a data pointer. The object form
// holds the object weakly: once it is destroyed the call is skipped.
class CallFuncND : public ActionInstant {
public:
    static CallFuncND* create(Ref* object, SEL_CallFuncND selector, void* data);
    static CallFuncND* create(const std::function<void(Node*, void*)>& fn, void* data);
    // Typed convenience: create(layer, &MyLayer::onDone, data).
    template <class T>
    static CallFuncND* create(T* object, void (T::*method)(Node*, void*), void* data) {
        return create(object, static_cast<SEL_CallFuncND>(method), data);
    }
    bool init(Ref* object, SEL_CallFuncND selector, const std::function<void(Node*, void*)>& fn, void* data);
    void update(float t) override;
    CallFuncND* clone() const override;
    CallFuncND* reverse() const override;

private:
    WeakPtr<Ref> _object;
    bool _hasObject = false;
    SEL_CallFuncND _selector = nullptr;
    std::function<void(Node*, void*)> _fn;
    void* _data = nullptr;
};

}  // namespace pb
