#pragma once
// Action base classes. Time is kept in double seconds; an interval counts as
// finished when its elapsed time is within kTimeEpsilon of its duration, so a
// fixed 1/30 s step reaches 0.4 s on the twelfth tick rather than the thirteenth.
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

namespace pb {

class Node;

constexpr double kTimeEpsilon = 1e-4;

class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;
    virtual Action* clone() const = 0;
    virtual Action* reverse() const { return nullptr; }
    virtual void startWithTarget(Node* target) { _target = target; _originalTarget = target; }
    virtual void stop() { _target = nullptr; }
    virtual bool isDone() const { return true; }
    // dt: seconds since the last step. update(t): t in [0, 1] progress.
    virtual void step(float /*dt*/) {}
    virtual void update(float /*t*/) {}
    Node* getTarget() const { return _target; }
    void setTarget(Node* t) { _target = t; }
    Node* getOriginalTarget() const { return _originalTarget; }
    int getTag() const { return _tag; }
    void setTag(int t) { _tag = t; }

protected:
    Node* _target = nullptr;
    Node* _originalTarget = nullptr;
    int _tag = INVALID_TAG;
};

class FiniteTimeAction : public Action {
public:
    double getDuration() const { return _duration; }
    void setDuration(double d) { _duration = d; }
    FiniteTimeAction* clone() const override = 0;
    FiniteTimeAction* reverse() const override { return nullptr; }

protected:
    double _duration = 0;
};

// Interval action: update(t) with t = elapsed / duration, eased by subclasses.
class ActionInterval : public FiniteTimeAction {
public:
    bool initWithDuration(double d);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    double getElapsed() const { return _elapsed; }
    ActionInterval* clone() const override = 0;
    ActionInterval* reverse() const override { return nullptr; }

protected:
    double _elapsed = 0;
    bool _firstTick = true;
    bool _done = false;
};

// Instant action: takes effect on its first step.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override { FiniteTimeAction::startWithTarget(target); _done = false; }
    void step(float /*dt*/) override { update(1.0f); _done = true; }
    bool isDone() const override { return _done; }
    ActionInstant* clone() const override = 0;
    ActionInstant* reverse() const override { return nullptr; }

protected:
    bool _done = false;
};

}  // namespace pb
