/*
 * Actions that do their whole work in one update call, made by ActionInstant's step or by a
 * composite that drives them to their end. Most of them act on the target node, which stop() sets
 * to null, so they check it first and do nothing once stopped. Clones are built again from the
 * stored arguments and carry no running state. The callback actions run outside code that may stop
 * or destroy things, so the call is the last thing their update does.
 */
#include "engine/actions/ActionInstant.h"

#include "engine/base/Log.h"
#include "engine/scene/Node.h"

namespace pb {

Show* Show::create() { return createObject<Show>(); }
void Show::update(float) {
    if (_target) _target->setVisible(true);
}
Show* Show::clone() const { return create(); }
// The earlier visibility is not remembered: the reverse of Show hides the node even if it was
// already visible before Show ran.
ActionInstant* Show::reverse() const { return Hide::create(); }

Hide* Hide::create() { return createObject<Hide>(); }
void Hide::update(float) {
    if (_target) _target->setVisible(false);
}
Hide* Hide::clone() const { return create(); }
ActionInstant* Hide::reverse() const { return Show::create(); }

ToggleVisibility* ToggleVisibility::create() { return createObject<ToggleVisibility>(); }
void ToggleVisibility::update(float) {
    if (_target) _target->setVisible(!_target->isVisible());
}
ToggleVisibility* ToggleVisibility::clone() const { return create(); }
// Toggling twice restores the first state, so the action is its own reverse.
ToggleVisibility* ToggleVisibility::reverse() const { return create(); }

Place* Place::create(const Vec2& p) { return createObject<Place>(p); }
void Place::update(float) {
    if (_target) _target->setPosition(_position);
}
// Place has no reverse of its own and inherits the null one, so a Sequence or Spawn that contains
// it cannot be reversed.
Place* Place::clone() const { return create(_position); }

RemoveSelf* RemoveSelf::create(bool cleanup) { return createObject<RemoveSelf>(cleanup); }
void RemoveSelf::update(float) {
    // The removal may destroy the target and stop this action: touch nothing after.
    if (Node* t = _target) t->removeFromParentAndCleanup(_cleanup);
}
RemoveSelf* RemoveSelf::clone() const { return create(_cleanup); }
// A removal cannot be undone from here, so the reverse simply removes again, as the callback
// actions simply call again.
RemoveSelf* RemoveSelf::reverse() const { return create(_cleanup); }

CallFunc* CallFunc::create(const std::function<void()>& fn) { return createObject<CallFunc>(fn); }
void CallFunc::update(float) {
    // Calling an empty std::function would throw, so an empty one is skipped.
    if (_fn) _fn();
}
CallFunc* CallFunc::clone() const { return create(_fn); }
CallFunc* CallFunc::reverse() const { return create(_fn); }

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& fn) { return createObject<CallFuncN>(fn); }
void CallFuncN::update(float) {
    if (_fn && _target) _fn(_target);
}
CallFuncN* CallFuncN::clone() const { return create(_fn); }
CallFuncN* CallFuncN::reverse() const { return create(_fn); }

// A null object is refused here because init takes a null object to mean the function form.
CallFuncND* CallFuncND::create(Ref* object, SEL_CallFuncND selector, void* data) {
    if (!object || !selector) {
        logWarning("CallFuncND: needs an object and a method");
        return nullptr;
    }
    return createObject<CallFuncND>(object, selector, nullptr, data);
}

CallFuncND* CallFuncND::create(const std::function<void(Node*, void*)>& fn, void* data) {
    return createObject<CallFuncND>(nullptr, nullptr, fn, data);
}

bool CallFuncND::init(Ref* object, SEL_CallFuncND selector, const std::function<void(Node*, void*)>& fn,
                      void* data) {
    _object = WeakPtr<Ref>(object);
    // Remembered apart from the weak pointer, which looks the same whether its object has died or
    // none was given.
    _hasObject = object != nullptr;
    _selector = selector;
    _fn = fn;
    // Only the pointer is kept, and clones share it, so the data must stay valid until the last of
    // them has run.
    _data = data;
    return true;
}

void CallFuncND::update(float) {
    if (!_target) return;
    if (_hasObject) {
        Ref* obj = _object.get();
        if (obj && _selector) (obj->*_selector)(_target, _data);
    } else if (_fn) {
        _fn(_target, _data);
    }
}

CallFuncND* CallFuncND::clone() const {
    auto* c = createObject<CallFuncND>(nullptr, nullptr, _fn, _data);
    if (c) {
        // Copies the weak pointer and its flag directly. If the object has already died, passing
        // it through init would turn the clone into the function form; this way it stays an object
        // call that is skipped.
        c->_object = _object;
        c->_hasObject = _hasObject;
        c->_selector = _selector;
    }
    return c;
}

CallFuncND* CallFuncND::reverse() const { return clone(); }

}  // namespace pb
