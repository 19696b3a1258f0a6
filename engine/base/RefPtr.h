#pragma once
// A strong reference to a Ref: retains on copy and on taking a plain pointer,
// releases on destruction and reset. RefPtr<T>::adopt takes over the count a
// freshly constructed object (new T) starts with, without retaining again.
// Main thread only, like retain and release.
#include <cstddef>
#include <utility>

#include "engine/base/Ref.h"

namespace pb {

template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    explicit RefPtr(T* obj) : _p(obj) { if (_p) _p->retain(); }
    RefPtr(const RefPtr& o) : _p(o._p) { if (_p) _p->retain(); }
    RefPtr(RefPtr&& o) noexcept : _p(std::exchange(o._p, nullptr)) {}
    template <class U>
    RefPtr(const RefPtr<U>& o) : _p(o.get()) { if (_p) _p->retain(); }
    ~RefPtr() { if (_p) _p->release(); }

    // For `new T()`, whose count of one becomes this holder's.
    [[nodiscard]] static RefPtr adopt(T* fresh) {
        RefPtr r;
        r._p = fresh;
        return r;
    }

    RefPtr& operator=(const RefPtr& o) {
        reset(o._p);
        return *this;
    }
    RefPtr& operator=(RefPtr&& o) noexcept {
        if (this != &o) {
            T* old = std::exchange(_p, std::exchange(o._p, nullptr));
            if (old) old->release();
        }
        return *this;
    }
    RefPtr& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    // Retains obj before releasing the old one, so resetting to the same
    // object (or to one the old one owns) is safe.
    void reset(T* obj = nullptr) {
        if (obj) obj->retain();
        T* old = std::exchange(_p, obj);
        if (old) old->release();
    }

    T* get() const { return _p; }
    T* operator->() const { return _p; }
    T& operator*() const { return *_p; }
    explicit operator bool() const { return _p != nullptr; }

    friend bool operator==(const RefPtr& a, const RefPtr& b) { return a._p == b._p; }
    friend bool operator==(const RefPtr& a, const T* b) { return a._p == b; }
    friend bool operator==(const RefPtr& a, std::nullptr_t) { return a._p == nullptr; }

private:
    T* _p = nullptr;
};

}  // namespace pb
