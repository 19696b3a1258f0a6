#pragma once
// Per-frame updates and timed callbacks keyed by (target, key). Order inside
// Scheduler::update: per-frame update() callbacks, then timers, then the
// action manager, each in the order they were scheduled.
#include <functional>
#include <memory>
#include <string>

#include "engine/base/Ref.h"

namespace pb {

class ActionManager;

class Scheduler : public Ref {
public:
    using Callback = std::function<void(float)>;
    static constexpr unsigned REPEAT_FOREVER = 0xffffffffu;

    Scheduler();
    ~Scheduler() override;

    // interval 0: every frame. repeat: extra runs after the first (REPEAT_FOREVER).
    // Timers follow the same timing rule as actions: no drift on a fixed step.
    // The first run is at delay (or at interval when delay is 0), then every
    // interval. Scheduling an existing key takes the new settings and keeps
    // the time already run. Timers and updates scheduled from inside this
    // scheduler's pass start in the next frame.
    void schedule(const Callback& cb, void* target, float interval, unsigned repeat, float delay,
                  bool paused, const std::string& key);
    void unschedule(const std::string& key, void* target);
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();
    bool isScheduled(const std::string& key, const void* target) const;
    // Per-frame update (priority order is scheduling order).
    void scheduleUpdate(void* target, const Callback& cb, bool paused);
    void unscheduleUpdate(void* target);
    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    void setActionManager(ActionManager* am) { _actionManager = am; }
    void setTimeScale(float s) { _timeScale = s; }
    void beginFrame();
    void update(float dt);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    ActionManager* _actionManager = nullptr;
    float _timeScale = 1;
};

}  // namespace pb
