#include "engine/actions/ActionManager.h"

#include <algorithm>
#include <utility>

#include "engine/actions/Action.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/base/SmallVector.h"

namespace pb {

// Targets are kept in the order they first got an action, so a frame steps
// them in a fixed order. Entries are never erased while a pass runs (only
// nulled); records are freed by compact() once no pass is running.
struct ActionManager::Impl {
    struct Entry {
        RefPtr<Action> action;
        unsigned long activeFrame = 0;  // frame it was added or last resumed
        unsigned long lastStep = 0;     // frame of its last step
        bool deferred = false;          // added/resumed during the pass: stepped at its end
    };
    // What a frame's pass reads first; most targets run one action, kept
    // inside the record so reaching it is no further wait for memory.
    struct TargetRec {
        bool paused = false;
        bool dead = false;
        uint32_t live = 0;
        SmallVector<Entry, 1> actions;
        Node* target = nullptr;
    };

    std::vector<TargetRec*> targets;
    std::unordered_map<const Node*, TargetRec*> byTarget;
    std::vector<std::pair<TargetRec*, Action*>> pending;
    bool inPass = false;
    bool needsCompact = false;

    ~Impl() {
        for (TargetRec* r : targets) {
            for (Entry& e : r->actions) e.action = nullptr;  // in order, before the record goes
            delete r;
        }
    }

    TargetRec* find(const Node* t) const {
        auto it = byTarget.find(t);
        return it == byTarget.end() ? nullptr : it->second;
    }

    TargetRec* findOrMake(Node* t, bool paused) {
        if (TargetRec* r = find(t)) return r;
        auto* r = new TargetRec();
        r->target = t;
        r->paused = paused;
        targets.push_back(r);
        byTarget.emplace(t, r);
        return r;
    }

    // Removes one entry: the action is stopped, then released (an action that
    // is being stepped is kept alive by the step's own reference).
    void removeAt(TargetRec* r, size_t i) {
        RefPtr<Action> a = std::move(r->actions[i].action);
        if (!a) return;
        --r->live;
        needsCompact = true;
        a->stop();
    }

    void dropTarget(TargetRec* r) {
        for (size_t i = 0; i < r->actions.size(); ++i) removeAt(r, i);
        if (!r->dead) {
            r->dead = true;
            byTarget.erase(r->target);
            needsCompact = true;
        }
    }

    // Steps entry i of r. The action may remove itself, other actions, its
    // target (cleanup or destruction) or everything from inside step().
    void stepEntry(TargetRec* r, size_t i, float dt, unsigned long frame) {
        Entry& e = r->actions[i];
        RefPtr<Action> a = e.action;
        e.lastStep = frame;
        float d = e.activeFrame == frame ? 0.0f : dt;
        a->step(d);
        // Index i is stable during a pass; the entry is ours if it still holds a.
        if (!r->dead && i < r->actions.size() && r->actions[i].action == a && a->isDone()) removeAt(r, i);
    }

    void compact() {
        if (inPass || !needsCompact) return;
        needsCompact = false;
        size_t out = 0;
        for (TargetRec* r : targets) {
            if (!r->dead) {
                auto& v = r->actions;
                v.erase(std::remove_if(v.begin(), v.end(), [](const Entry& e) { return !e.action; }), v.end());
                if (v.empty() && !r->paused) {
                    byTarget.erase(r->target);
                    r->dead = true;
                }
            }
            if (r->dead) {
                delete r;
            } else {
                targets[out++] = r;
            }
        }
        targets.resize(out);
    }
};

ActionManager::ActionManager() : _impl(std::make_unique<Impl>()) {}

ActionManager::~ActionManager() = default;

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) {
        logWarning("ActionManager: addAction needs an action and a target");
        return;
    }
    if (action->getTarget()) {
        logWarning("ActionManager: action is already running; ignored");
        return;
    }
    Impl::TargetRec* r = _impl->findOrMake(target, paused);
    Impl::Entry e;
    e.action.reset(action);
    e.activeFrame = _frame;
    e.deferred = _impl->inPass;
    r->actions.push_back(std::move(e));
    ++r->live;
    if (_impl->inPass) _impl->pending.emplace_back(r, action);
    action->startWithTarget(target);
}

void ActionManager::removeAllActions() {
    // Copy: stopping an action never adds targets, but keep it simple and safe.
    std::vector<Impl::TargetRec*> all = _impl->targets;
    for (Impl::TargetRec* r : all)
        if (!r->dead) _impl->dropTarget(r);
    _impl->compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (Impl::TargetRec* r = _impl->find(target)) {
        _impl->dropTarget(r);  // freed at the end of the next pass: O(1) per removal
    }
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Impl::TargetRec* r = _impl->find(action->getOriginalTarget());
    if (!r) return;
    for (size_t i = 0; i < r->actions.size(); ++i) {
        if (r->actions[i].action == action) {
            _impl->removeAt(r, i);
            return;
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (tag == Action::INVALID_TAG) return;
    Impl::TargetRec* r = _impl->find(target);
    if (!r) return;
    for (size_t i = 0; i < r->actions.size(); ++i) {
        Action* a = r->actions[i].action.get();
        if (a && a->getTag() == tag) {
            _impl->removeAt(r, i);
            break;
        }
    }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    if (tag == Action::INVALID_TAG) return;
    Impl::TargetRec* r = _impl->find(target);
    if (!r) return;
    for (size_t i = 0; i < r->actions.size(); ++i) {
        Action* a = r->actions[i].action.get();
        if (a && a->getTag() == tag) _impl->removeAt(r, i);
    }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (tag == Action::INVALID_TAG) return nullptr;
    if (Impl::TargetRec* r = _impl->find(target))
        for (const auto& e : r->actions)
            if (e.action && e.action->getTag() == tag) return e.action.get();
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Impl::TargetRec* r = _impl->find(target);
    return r ? r->live : 0;
}

size_t ActionManager::getNumberOfRunningActions() const {
    size_t n = 0;
    for (const Impl::TargetRec* r : _impl->targets)
        if (!r->dead) n += r->live;
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    if (!target) return;
    _impl->findOrMake(target, true)->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    Impl::TargetRec* r = _impl->find(target);
    if (!r || !r->paused) return;
    r->paused = false;
    // Time spent paused does not count: the first step after a resume gets the
    // time since the resume, like a fresh action.
    for (auto& e : r->actions) {
        if (!e.action) continue;
        e.activeFrame = _frame;
        if (_impl->inPass && !e.deferred) {
            e.deferred = true;
            _impl->pending.emplace_back(r, e.action.get());
        }
    }
    _impl->needsCompact = true;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    Impl::TargetRec* r = _impl->find(target);
    return r && r->paused;
}

void ActionManager::update(float dt) {
    Impl& impl = *_impl;
    if (impl.inPass) {
        logWarning("ActionManager: update called from inside an action; ignored");
        return;
    }
    impl.inPass = true;
    for (size_t ti = 0; ti < impl.targets.size(); ++ti) {
        Impl::TargetRec* r = impl.targets[ti];
        for (size_t i = 0; i < r->actions.size(); ++i) {
            if (r->dead || r->paused) break;
            const Impl::Entry& e = r->actions[i];
            if (!e.action || e.deferred || e.lastStep == _frame) continue;
            impl.stepEntry(r, i, dt, _frame);
        }
    }
    // Actions added (or resumed) during the pass have spent no time yet: step
    // them now with 0 so instant ones take effect this frame. Their own
    // callbacks may add more; bound the rounds against a self-feeding loop.
    for (int round = 0; !impl.pending.empty(); ++round) {
        std::vector<std::pair<Impl::TargetRec*, Action*>> batch;
        batch.swap(impl.pending);
        if (round >= 1000) {
            logWarning("ActionManager: actions keep adding actions in one frame; the rest run next frame");
            for (auto& [r, a] : batch)
                for (auto& e : r->actions)
                    if (e.action == a) e.deferred = false;
            break;
        }
        for (auto& [r, a] : batch) {
            for (size_t i = 0; i < r->actions.size(); ++i) {
                Impl::Entry& e = r->actions[i];
                if (e.action != a) continue;
                e.deferred = false;
                if (!r->dead && !r->paused && e.lastStep != _frame) impl.stepEntry(r, i, dt, _frame);
                break;
            }
        }
    }
    impl.inPass = false;
    impl.compact();
}

}  // namespace pb
