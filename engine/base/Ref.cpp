/*
 * Counts the owners of heap objects and deletes an object when its count reaches zero. An
 * autoreleased object joins the pool on top of the manager's stack, and clearing that pool gives
 * back one count per entry. Weak handles share an anchor whose target the destructor nulls.
 */
#include "engine/base/Ref.h"

#include "engine/base/Assert.h"

#include <algorithm>
#include <cassert>

namespace pb {

static std::atomic<long> g_live{0};

Ref::Ref() { ++g_live; }

Ref::~Ref() {
    if (_anchor) _anchor->target = nullptr;
    --g_live;
}

long Ref::liveCount() { return g_live.load(); }

void Ref::retain() {
    PB_ASSERT_MAIN_THREAD("Ref::retain");
    assert(_refCount > 0);
    ++_refCount;
}

void Ref::release() {
    PB_ASSERT_MAIN_THREAD("Ref::release");
    assert(_refCount > 0);
    if (--_refCount == 0) delete this;
}

Ref* Ref::autorelease() {
    // The pool takes no count of its own: its later release spends one the caller had, so an
    // object added twice is released twice.
    PB_ASSERT_MAIN_THREAD("Ref::autorelease");
    PoolManager::getInstance()->currentPool()->add(this);
    return this;
}

const std::shared_ptr<WeakAnchor>& Ref::weakAnchor() const {
    if (!_anchor) {
        _anchor = std::make_shared<WeakAnchor>();
        _anchor->target = const_cast<Ref*>(this);
    }
    return _anchor;
}

AutoreleasePool::AutoreleasePool() { PoolManager::getInstance()->push(this); }

AutoreleasePool::~AutoreleasePool() {
    clear();
    PoolManager::getInstance()->pop();
}

void AutoreleasePool::clear() {
    // Releasing may autorelease more objects into this pool; loop until empty.
    while (!_objects.empty()) {
        // Swapped out because a release may append to _objects, which would invalidate a loop
        // walking it.
        std::vector<Ref*> batch;
        batch.swap(_objects);
        for (Ref* r : batch) r->release();
    }
}

bool AutoreleasePool::contains(const Ref* obj) const {
    return std::find(_objects.begin(), _objects.end(), obj) != _objects.end();
}

PoolManager* PoolManager::getInstance() {
    static PoolManager* mgr = nullptr;
    if (!mgr) {
        mgr = new PoolManager();
        // mgr must be set before this line: the pool's constructor calls getInstance() again and
        // would recurse if it still found null.
        mgr->_root.reset(new AutoreleasePool());  // pushes itself onto mgr
    }
    return mgr;
}

AutoreleasePool* PoolManager::currentPool() { return _stack.back(); }

}  // namespace pb
