/*
 * Drives everything that runs on the frame clock: per-frame callbacks first, then timers, then the
 * action manager, all with the same scaled dt. Two flat vectors own the entries and fix the
 * running order, while byTarget holds borrowed pointers to them for lookups and carries the pause
 * flag of each target. Callbacks may schedule, unschedule, pause or resume at will, because
 * removal during a pass only marks an entry and compact() frees it once the pass has ended. The
 * frame counter must be advanced by beginFrame before update, since it decides which entries step
 * by 0.
 */
#include "engine/actions/Scheduler.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/Log.h"

namespace pb {

// Timers fire at delay (or interval when there is no delay) + k * interval,
// computed from the timer's own elapsed time, never accumulated per firing,
// so a fixed step reaches every firing on the same frame forever. As with
// actions, a timer's first step gets the time since it was scheduled (0 when
// scheduled in the current frame before the scheduler ran). Entries removed
// during a pass are only marked; they are freed after it.
struct Scheduler::Impl {
    struct Timer {
        void* target = nullptr;
        std::string key;
        Callback cb;
        double interval = 0;
        unsigned repeat = 0;
        double delay = 0;
        double elapsed = 0;
        double lastFire = 0;
        unsigned long fired = 0;
        // Frame in which the timer was scheduled or its target last resumed; a step in that same
        // frame adds 0 instead of dt.
        unsigned long activeFrame = 0;
        // 0 means no skipping: the frame counter starts at 1, so 0 matches no frame.
        unsigned long skipFrame = 0;  // scheduled during this frame's pass: not run in it
        bool removed = false;
    };
    struct Update {
        void* target = nullptr;
        Callback cb;
        unsigned long activeFrame = 0;
        unsigned long skipFrame = 0;
        bool removed = false;
    };
    struct TargetRec {
        bool paused = false;
        std::vector<Timer*> timers;
        Update* update = nullptr;
    };

    std::vector<Update*> updates;
    std::vector<Timer*> timers;
    // Keyed by address and owning nothing. A record can exist without entries when a target is
    // paused before anything is scheduled on it.
    std::unordered_map<const void*, TargetRec> byTarget;
    unsigned long frame = 1;
    bool inPass = false;
    bool needsCompact = false;

    ~Impl() {
        for (Timer* t : timers) delete t;
        for (Update* u : updates) delete u;
    }

    TargetRec* find(const void* target) {
        auto it = byTarget.find(target);
        return it == byTarget.end() ? nullptr : &it->second;
    }
    // The paused argument counts only when the record is created. For a known target the present
    // pause state wins, so scheduling one more timer neither pauses nor resumes the others.
    TargetRec& rec(void* target, bool paused) {
        auto [it, added] = byTarget.try_emplace(target);
        if (added) it->second.paused = paused;
        return it->second;
    }

    // Marked timers are passed over, so a key unscheduled inside a callback can be scheduled again
    // at once as a new timer while the old one waits to be freed.
    Timer* findTimer(const std::string& key, const void* target) {
        TargetRec* r = find(target);
        if (!r) return nullptr;
        for (Timer* t : r->timers)
            if (!t->removed && t->key == key) return t;
        return nullptr;
    }

    void markRemoved(Timer* t) {
        if (t->removed) return;
        t->removed = true;
        t->cb = nullptr;  // frees captured state early; a running callback is a copy
        needsCompact = true;
    }
    void markRemoved(Update* u) {
        if (u->removed) return;
        u->removed = true;
        u->cb = nullptr;
        needsCompact = true;
    }

    // Does nothing during a pass, when update and stepTimer still hold pointers to entries and
    // index into the vectors.
    void compact() {
        if (inPass || !needsCompact) return;
        needsCompact = false;
        // The per-target pointers go first: they read the removed flag of entries that the erase
        // calls below delete.
        for (auto& [target, r] : byTarget) {
            r.timers.erase(std::remove_if(r.timers.begin(), r.timers.end(), [](Timer* t) { return t->removed; }),
                           r.timers.end());
            if (r.update && r.update->removed) r.update = nullptr;
        }
        for (auto it = byTarget.begin(); it != byTarget.end();) {
            // A paused record stays even when empty, otherwise the pause would be forgotten before
            // the next timer is scheduled.
            if (!it->second.paused && it->second.timers.empty() && !it->second.update)
                it = byTarget.erase(it);
            else
                ++it;
        }
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [](Timer* t) {
                                        if (!t->removed) return false;
                                        delete t;
                                        return true;
                                    }),
                     timers.end());
        updates.erase(std::remove_if(updates.begin(), updates.end(),
                                     [](Update* u) {
                                         if (!u->removed) return false;
                                         delete u;
                                         return true;
                                     }),
                      updates.end());
    }

    bool paused(const void* target) {
        TargetRec* r = find(target);
        return r && r->paused;
    }

    // Time of firing k (0-based).
    static double fireTime(const Timer* t, unsigned long k) {
        // With delay 0.2 and interval 0.5 the firings fall at 0.2, 0.7 and 1.2; with no delay they
        // fall at 0.5, 1.0 and 1.5.
        double first = t->delay > kTimeEpsilon ? t->delay : t->interval;
        return first + static_cast<double>(k) * t->interval;
    }

    void stepTimer(Timer* t, float dt) {
        double d = t->activeFrame == frame ? 0.0 : dt;
        t->elapsed += d;
        const bool forever = t->repeat == REPEAT_FOREVER;
        const bool everyFrame = t->interval <= kTimeEpsilon;
        // Bound catch-up after a long frame; whole firings are skipped, not shifted.
        constexpr int kMaxPerFrame = 100;
        int n = 0;
        // Several firings can fall due in one step. With interval 0.1 and a first step of 0.35 the
        // callback runs three times and receives 0.35, 0 and 0, because lastFire moves to the full
        // elapsed time at the first call.
        while (!t->removed && t->elapsed + kTimeEpsilon >= fireTime(t, t->fired)) {
            if (n == kMaxPerFrame) {
                // Counts the overdue firings without calling back. With interval 0.01 and a step
                // of 2 seconds, about 100 run and the rest are skipped, and the next one still
                // falls on the original grid. A finite timer stops counting at repeat + 1.
                while (t->elapsed + kTimeEpsilon >= fireTime(t, t->fired) && (forever || t->fired <= t->repeat))
                    ++t->fired;
                break;
            }
            float since = static_cast<float>(t->elapsed - t->lastFire);
            t->lastFire = t->elapsed;
            ++t->fired;
            ++n;
            // Copy: the callback may unschedule or reschedule its own timer.
            Callback cb = t->cb;
            if (cb) cb(since);
            // repeat counts the runs after the first, so repeat 2 ends the timer when fired
            // reaches 3.
            if (!forever && t->fired > t->repeat) {
                markRemoved(t);
                break;
            }
            // With a zero interval the due time never moves on, so without this break the loop
            // would call back again and again in one frame.
            if (everyFrame) break;
        }
        // Catches a finite timer whose last runs were skipped by the catch-up branch, which leaves
        // the loop without removing it.
        if (!forever && t->fired > t->repeat) markRemoved(t);
    }
};

Scheduler::Scheduler() : _impl(std::make_unique<Impl>()) {}

Scheduler::~Scheduler() = default;

void Scheduler::schedule(const Callback& cb, void* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
    if (!cb || key.empty()) {
        logWarning("Scheduler: schedule needs a callback and a key");
        return;
    }
    Impl& impl = *_impl;
    // The count of firings is kept as well, so a new repeat includes the runs already made. The
    // paused argument is ignored here.
    if (Impl::Timer* t = impl.findTimer(key, target)) {
        // Already scheduled: take the new settings, keep the time already run.
        t->cb = cb;
        t->interval = std::max(0.0f, interval);
        t->repeat = repeat;
        t->delay = std::max(0.0f, delay);
        return;
    }
    auto* t = new Impl::Timer();
    t->target = target;
    t->key = key;
    t->cb = cb;
    t->interval = std::max(0.0f, interval);
    t->repeat = repeat;
    t->delay = std::max(0.0f, delay);
    t->activeFrame = impl.frame;
    t->skipFrame = impl.inPass ? impl.frame : 0;
    impl.timers.push_back(t);
    impl.rec(target, paused).timers.push_back(t);
}

void Scheduler::unschedule(const std::string& key, void* target) {
    if (Impl::Timer* t = _impl->findTimer(key, target)) {
        _impl->markRemoved(t);
        _impl->compact();
    }
}

void Scheduler::unscheduleAllForTarget(void* target) {
    Impl& impl = *_impl;
    auto it = impl.byTarget.find(target);
    if (it == impl.byTarget.end()) return;
    // Entries are marked before the record is erased; the owning vectors still hold them until
    // compact() frees them.
    for (Impl::Timer* t : it->second.timers) impl.markRemoved(t);
    if (it->second.update) impl.markRemoved(it->second.update);
    // The pause state goes too: a new object at this address starts clean.
    impl.byTarget.erase(it);
    impl.compact();
}

void Scheduler::unscheduleAll() {
    Impl& impl = *_impl;
    for (Impl::Timer* t : impl.timers) impl.markRemoved(t);
    for (Impl::Update* u : impl.updates) impl.markRemoved(u);
    impl.byTarget.clear();
    impl.compact();
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    return _impl->findTimer(key, target) != nullptr;
}

void Scheduler::scheduleUpdate(void* target, const Callback& cb, bool paused) {
    if (!cb) return;
    Impl& impl = *_impl;
    Impl::TargetRec& r = impl.rec(target, paused);
    // An update marked earlier in this pass is not revived: a new one takes its place in the
    // record, and the old one is freed through the updates vector.
    if (r.update && !r.update->removed) {
        r.update->cb = cb;
        return;
    }
    auto* u = new Impl::Update();
    u->target = target;
    u->cb = cb;
    u->activeFrame = impl.frame;
    u->skipFrame = impl.inPass ? impl.frame : 0;
    impl.updates.push_back(u);
    r.update = u;
}

void Scheduler::unscheduleUpdate(void* target) {
    Impl::TargetRec* r = _impl->find(target);
    if (!r || !r->update) return;
    _impl->markRemoved(r->update);
    _impl->compact();
}

// Creates the record if there is none, so a target can be paused ahead of its first timer.
void Scheduler::pauseTarget(void* target) { _impl->rec(target, true).paused = true; }

void Scheduler::resumeTarget(void* target) {
    Impl::TargetRec* r = _impl->find(target);
    if (!r || !r->paused) return;
    r->paused = false;
    // Makes a step later in this frame count as 0, so the paused time is not charged to the
    // timers.
    for (Impl::Timer* t : r->timers) t->activeFrame = _impl->frame;
    if (r->update) r->update->activeFrame = _impl->frame;
    // Requests a sweep although nothing was removed, because a record kept only for its pause flag
    // can now go. The record may be gone after compact(), so it must not be used past this point.
    _impl->needsCompact = true;
    _impl->compact();
}

bool Scheduler::isTargetPaused(void* target) const { return _impl->paused(target); }

void Scheduler::beginFrame() { ++_impl->frame; }

void Scheduler::update(float dt) {
    Impl& impl = *_impl;
    if (impl.inPass) {
        logWarning("Scheduler: update called from inside a callback; ignored");
        return;
    }
    dt *= _timeScale;
    impl.inPass = true;
    // Indexed on purpose: a callback may append to the vector and reallocate it, which would break
    // iterators. Appended entries are reached by this loop but held back by skipFrame.
    for (size_t i = 0; i < impl.updates.size(); ++i) {
        Impl::Update* u = impl.updates[i];
        if (u->removed || u->skipFrame == impl.frame || impl.paused(u->target)) continue;
        float d = u->activeFrame == impl.frame ? 0.0f : dt;
        // Copied because the callback may unschedule itself, which clears u->cb while it is still
        // running.
        Callback cb = u->cb;
        cb(d);
    }
    for (size_t i = 0; i < impl.timers.size(); ++i) {
        Impl::Timer* t = impl.timers[i];
        if (t->removed || t->skipFrame == impl.frame || impl.paused(t->target)) continue;
        impl.stepTimer(t, dt);
    }
    // Must be cleared before compact(), which refuses to work during a pass.
    impl.inPass = false;
    impl.compact();
    if (_actionManager) _actionManager->update(dt);
}

}  // namespace pb
