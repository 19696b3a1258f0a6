#pragma once
// Interval actions: delays, composites (sequence, spawn, repeat) and the
// property animations (move, scale, rotate, fade, tint).
//
// Composites drive their children by time in seconds computed from their own
// clock, never by adding up per-child steps, so a chain of any length reaches
// each child's end on the frame whose time first reaches it (within
// kTimeEpsilon) and the time a child runs past its end is carried into the next
// child or iteration.
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/base/Math.h"
#include "engine/base/SmallVector.h"

namespace pb {

// An interval whose state is a function of its local time; composites seek
// their composite children directly in seconds.
class TimedComposite : public ActionInterval {
public:
    // Brings the action to local time `seconds` (may go backwards, e.g. under
    // an ease that overshoots).
    virtual void seekTime(double seconds) = 0;
    void step(float dt) override;
    void update(float t) override;
};

namespace detail {
// Drives child `a` (cached composite view `c`, may be null) to its local time.
void driveTo(FiniteTimeAction* a, TimedComposite* c, double local);
// Drives child `a` to its end.
void driveToEnd(FiniteTimeAction* a, TimedComposite* c);
}  // namespace detail

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(double duration);
    bool init(double duration) { return initWithDuration(duration); }
    void update(float /*t*/) override {}
    DelayTime* clone() const override;
    DelayTime* reverse() const override;
};

// Runs its actions one after the other. create(a, b, c, nullptr): the list
// ends at the nullptr; a null action before it (a failed create) makes the
// whole sequence fail with null.
class Sequence : public TimedComposite {
public:
    template <class... Ts>
    static Sequence* create(Ts... actions) {
        std::vector<FiniteTimeAction*> v;
        bool ok = true, ended = false;
        (collect(v, ok, ended, actions), ...);
        return ok ? createWithVector(v) : failed();
    }
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* createWithVector(const std::vector<FiniteTimeAction*>& actions);
    static Sequence* createWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b);

    bool init(const std::vector<FiniteTimeAction*>& actions);
    ~Sequence() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void seekTime(double seconds) override;
    Sequence* clone() const override;
    Sequence* reverse() const override;
    size_t size() const { return _children.size(); }

private:
    static void collect(std::vector<FiniteTimeAction*>&, bool&, bool& ended, std::nullptr_t) { ended = true; }
    static void collect(std::vector<FiniteTimeAction*>& v, bool& ok, bool& ended, FiniteTimeAction* a) {
        if (ended) return;
        if (a) v.push_back(a); else ok = false;
    }
    static Sequence* failed();

    struct Child {
        RefPtr<FiniteTimeAction> action;
        TimedComposite* composite = nullptr;
        double start = 0, end = 0;
        bool started = false;
        bool finished = false;
    };
    SmallVector<Child, 2> _children;  // inside: stepped every frame
    size_t _current = 0;
};

// Runs its actions together; lasts as long as the longest.
class Spawn : public TimedComposite {
public:
    template <class... Ts>
    static Spawn* create(Ts... actions) {
        std::vector<FiniteTimeAction*> v;
        bool ok = true, ended = false;
        (collect(v, ok, ended, actions), ...);
        return ok ? createWithVector(v) : failed();
    }
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    static Spawn* createWithVector(const std::vector<FiniteTimeAction*>& actions);
    static Spawn* createWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b);

    bool init(const std::vector<FiniteTimeAction*>& actions);
    ~Spawn() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void seekTime(double seconds) override;
    Spawn* clone() const override;
    Spawn* reverse() const override;

private:
    static void collect(std::vector<FiniteTimeAction*>&, bool&, bool& ended, std::nullptr_t) { ended = true; }
    static void collect(std::vector<FiniteTimeAction*>& v, bool& ok, bool& ended, FiniteTimeAction* a) {
        if (ended) return;
        if (a) v.push_back(a); else ok = false;
    }
    static Spawn* failed();

    struct Child {
        RefPtr<FiniteTimeAction> action;
        TimedComposite* composite = nullptr;
        bool finished = false;
    };
    SmallVector<Child, 2> _children;  // inside: stepped every frame
};

// Runs an action `times` times; each run restarts it from the target's state.
class Repeat : public TimedComposite {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    bool init(FiniteTimeAction* action, unsigned times);
    ~Repeat() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void seekTime(double seconds) override;
    Repeat* clone() const override;
    Repeat* reverse() const override;
    FiniteTimeAction* getInnerAction() const { return _inner.get(); }
    unsigned getTimes() const { return _times; }

private:
    RefPtr<FiniteTimeAction> _inner;
    TimedComposite* _innerComposite = nullptr;
    unsigned _times = 0;
    unsigned _iteration = 0;
};

// Runs an action again and again until stopped. An inner action of zero
// duration runs once per step.
class RepeatForever : public Action {
public:
    static RepeatForever* create(FiniteTimeAction* action);
    bool init(FiniteTimeAction* action);
    ~RepeatForever() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    FiniteTimeAction* getInnerAction() const { return _inner.get(); }
    // Completed runs of the inner action since start.
    unsigned long getCycles() const { return _cycles; }

private:
    RefPtr<FiniteTimeAction> _inner;
    TimedComposite* _innerComposite = nullptr;
    double _elapsed = 0;
    unsigned long _cycles = 0;
};

// Scales the time of an action (not a finite action: it cannot be sequenced).
class Speed : public Action {
public:
    static Speed* create(ActionInterval* action, float speed);
    bool init(ActionInterval* action, float speed);
    ~Speed() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override;
    Speed* clone() const override;
    Speed* reverse() const override;
    float getSpeed() const { return _speed; }
    void setSpeed(float s) { _speed = s; }

private:
    RefPtr<ActionInterval> _inner;
    float _speed = 1;
};

// --- property animations ------------------------------------------------
// "By" moves stack: two MoveBy actions on one node add up, and a move made by
// anything else during the action is kept.

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(double duration, const Vec2& delta);
    bool init(double duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveBy* clone() const override;
    MoveBy* reverse() const override;

protected:
    Vec2 _delta, _start, _previous;
};

class MoveTo : public MoveBy {
public:
    static MoveTo* create(double duration, const Vec2& position);
    bool init(double duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    MoveTo* clone() const override;
    MoveTo* reverse() const override { return nullptr; }

private:
    Vec2 _end;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(double duration, float s);
    static ScaleTo* create(double duration, float sx, float sy);
    bool init(double duration, float sx, float sy);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* clone() const override;
    ScaleTo* reverse() const override { return nullptr; }

protected:
    float _endX = 1, _endY = 1, _startX = 1, _startY = 1;
};

class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(double duration, float s);
    static ScaleBy* create(double duration, float sx, float sy);
    bool init(double duration, float sx, float sy);
    void startWithTarget(Node* target) override;
    ScaleBy* clone() const override;
    ScaleBy* reverse() const override;

private:
    float _byX = 1, _byY = 1;
};

// Degrees, clockwise. RotateTo takes the shorter way round.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(double duration, float degrees);
    bool init(double duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateTo* clone() const override;
    RotateTo* reverse() const override { return nullptr; }

private:
    float _to = 0, _start = 0, _diff = 0;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(double duration, float degrees);
    bool init(double duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateBy* clone() const override;
    RotateBy* reverse() const override;

private:
    float _by = 0, _start = 0;
};

// Fades from the node's opacity when the action starts.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(double duration, uint8_t opacity);
    bool init(double duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* clone() const override;
    FadeTo* reverse() const override { return nullptr; }

protected:
    uint8_t _to = 255, _from = 255;
};

class FadeIn : public FadeTo {
public:
    static FadeIn* create(double duration);
    FadeIn* clone() const override;
    FadeTo* reverse() const override;
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(double duration);
    FadeOut* clone() const override;
    FadeTo* reverse() const override;
};

// Tints from the node's colour when the action starts; a zero duration tints
// in the frame it starts.
class TintTo : public ActionInterval {
public:
    static TintTo* create(double duration, uint8_t r, uint8_t g, uint8_t b);
    static TintTo* create(double duration, const Color3B& c);
    bool init(double duration, const Color3B& c);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    TintTo* clone() const override;
    TintTo* reverse() const override { return nullptr; }

private:
    Color3B _to, _from;
};

}  // namespace pb
