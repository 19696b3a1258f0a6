#pragma once
// Reference counting, autorelease pools and weak handles.
// Objects start with a count of one; create() functions autorelease them so the
// caller owns nothing unless it retains. Pools are drained by the director after
// every frame.
#include <atomic>
#include <memory>
#include <new>
#include <vector>

namespace pb {

class Ref;

// Shared by a Ref and every WeakPtr to it; cleared when the Ref dies.
struct WeakAnchor {
    Ref* target = nullptr;
};

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    void release();
    Ref* autorelease();
    unsigned getReferenceCount() const { return _refCount; }

    // Lazily made; lets WeakPtr observe destruction.
    const std::shared_ptr<WeakAnchor>& weakAnchor() const;

    // Live object count (debug/leak tests).
    static long liveCount();

protected:
    Ref();

private:
    unsigned _refCount = 1;
    mutable std::shared_ptr<WeakAnchor> _anchor;
};

// Weak handle: get() returns null once the object is destroyed. Copyable across
// threads; dereference only on the main thread.
template <class T>
class WeakPtr {
public:
    WeakPtr() = default;
    WeakPtr(const T* obj) { if (obj) _anchor = obj->weakAnchor(); }
    T* get() const { return _anchor && _anchor->target ? static_cast<T*>(_anchor->target) : nullptr; }
    bool expired() const { return get() == nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }
    void reset() { _anchor.reset(); }

private:
    std::shared_ptr<WeakAnchor> _anchor;
};

class AutoreleasePool {
public:
    AutoreleasePool();   // pushes itself on the pool stack
    ~AutoreleasePool();  // drains and pops
    void add(Ref* obj) { _objects.push_back(obj); }
    void clear();
    bool contains(const Ref* obj) const;
    size_t size() const { return _objects.size(); }

private:
    std::vector<Ref*> _objects;
};

class PoolManager {
public:
    static PoolManager* getInstance();
    AutoreleasePool* currentPool();
    void push(AutoreleasePool* p) { _stack.push_back(p); }
    void pop() { if (!_stack.empty()) _stack.pop_back(); }

private:
    std::vector<AutoreleasePool*> _stack;
    std::unique_ptr<AutoreleasePool> _root;
};

// Two-phase creation: construct, run init(args...), autorelease; null on failure.
template <class T, class... Args>
T* createObject(Args&&... args) {
    T* obj = new (std::nothrow) T();
    if (obj && obj->init(std::forward<Args>(args)...)) {
        obj->autorelease();
        return obj;
    }
    delete obj;
    return nullptr;
}

}  // namespace pb

#define PB_CREATE_FUNC(T) \
    static T* create() { return ::pb::createObject<T>(); }

#define PB_SAFE_RELEASE(p) do { if (p) { (p)->release(); } } while (0)
#define PB_SAFE_RELEASE_NULL(p) do { if (p) { (p)->release(); (p) = nullptr; } } while (0)
#define PB_SAFE_RETAIN(p) do { if (p) { (p)->retain(); } } while (0)
