/*
 * Runs actions that take time: composites that arrange other actions, and simple ones that move,
 * scale, rotate, fade or tint a node. Sequence, Spawn and Repeat do their work in seekTime, which
 * takes a time in seconds from their own start; step and update both lead there, and nested
 * composites are sought in turn. Simple actions record the node's state in startWithTarget and
 * work out values from it in update, so starting must come first. A callback can stop the action
 * that is running it, which clears _target, so the target is checked again after driving a child.
 */
#include "engine/actions/ActionInterval.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/ActionInstant.h"
#include "engine/base/Log.h"
#include "engine/scene/Node.h"

namespace pb {

// --- composites: common parts -----------------------------------------------

void TimedComposite::step(float dt) {
    _firstTick = false;
    _elapsed += dt;
    // Seeks by the elapsed seconds themselves, so child times do not suffer the rounding of a
    // float fraction.
    seekTime(_elapsed);
    if (_elapsed + kTimeEpsilon >= _duration) _done = true;
}

// Used when an ease or similar wrapper drives the composite. With t outside 0 to 1 the time lies
// before the start or past the end, and seekTime has to accept that.
void TimedComposite::update(float t) { seekTime(static_cast<double>(t) * _duration); }

namespace detail {

// Composites take seconds, so that they can place their own children; simple actions take a
// fraction. For a duration of 2 and a local time of 0.5 the fraction is 0.25. A duration near zero
// gives 1 straight away, which also avoids dividing by zero.
void driveTo(FiniteTimeAction* a, TimedComposite* c, double local) {
    if (c) {
        c->seekTime(local);
        return;
    }
    double d = a->getDuration();
    double t = (d <= kTimeEpsilon || local + kTimeEpsilon >= d) ? 1.0 : std::clamp(local / d, 0.0, 1.0);
    a->update(static_cast<float>(t));
}

void driveToEnd(FiniteTimeAction* a, TimedComposite* c) {
    if (c)
        c->seekTime(c->getDuration());
    else
        a->update(1.0f);
}

}  // namespace detail

// Holds each child; a child listed twice is cloned, since one action object
// cannot run twice at once (a reused DelayTime variable is a common case).
static std::vector<RefPtr<FiniteTimeAction>> adoptChildren(const std::vector<FiniteTimeAction*>& in) {
    std::vector<RefPtr<FiniteTimeAction>> out;
    out.reserve(in.size());
    for (FiniteTimeAction* a : in) {
        FiniteTimeAction* use = a;
        // The first occurrence keeps the caller's object and later ones become copies, so each
        // entry has its own start values and progress.
        if (std::find(out.begin(), out.end(), a) != out.end()) use = a->clone();
        if (!use) continue;
        out.emplace_back(use);
    }
    return out;
}

// --- DelayTime --------------------------------------------------------------

DelayTime* DelayTime::create(double d) { return createObject<DelayTime>(d); }
DelayTime* DelayTime::clone() const { return create(_duration); }
// Waiting is the same in both directions, so the reverse is a plain copy.
DelayTime* DelayTime::reverse() const { return create(_duration); }

// --- Sequence -----------------------------------------------------------------

Sequence* Sequence::failed() {
    logWarning("Sequence: an action in the list is null");
    return nullptr;
}

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    std::vector<FiniteTimeAction*> v(actions);
    if (std::find(v.begin(), v.end(), nullptr) != v.end()) return failed();
    return createWithVector(v);
}

// One null entry refuses the whole list, since dropping it quietly would shift the timing of what
// follows. An empty list is accepted and gives a sequence of zero length.
Sequence* Sequence::createWithVector(const std::vector<FiniteTimeAction*>& actions) {
    if (std::find(actions.begin(), actions.end(), nullptr) != actions.end()) return failed();
    return createObject<Sequence>(actions);
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b) {
    if (!a || !b) return failed();
    return createWithVector({a, b});
}

bool Sequence::init(const std::vector<FiniteTimeAction*>& actions) {
    double t = 0;
    for (RefPtr<FiniteTimeAction>& a : adoptChildren(actions)) {
        Child c;
        c.action = a;
        // Looked up once here, so that seeking needs no cast per frame. It is null for a simple
        // action and stays valid because the child holds a reference to the same object.
        c.composite = dynamic_cast<TimedComposite*>(a.get());
        c.start = t;
        t += a->getDuration();
        c.end = t;
        _children.push_back(std::move(c));
    }
    return initWithDuration(t);
}

Sequence::~Sequence() = default;

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Children are only marked here and are started when time reaches them. A move that follows
    // another move therefore reads the position the first one left.
    for (Child& c : _children) c.started = c.finished = false;
    _current = 0;
}

void Sequence::stop() {
    // Children that time never reached have no target to let go of.
    for (Child& c : _children)
        if (c.started) c.action->stop();
    ActionInterval::stop();
}

// Brings the children to time L, passing through as many as needed in one call. With spans 0 to
// 0.5, 0.5 to 0.5 and 0.5 to 1.5, a jump from 0 to 0.6 finishes the first, fires the instant
// second and drives the third to local time 0.1.
void Sequence::seekTime(double L) {
    if (_children.empty() || !_target) return;
    size_t i = _current;
    // Back in time (an ease that swings back): undo the children that start
    // after L; the one L falls in is driven again below.
    while (i > 0 && L + kTimeEpsilon < _children[i].start) {
        Child& c = _children[i];
        // Only children with a length are put back to their start. Driving an instant one would
        // fire it again instead of undoing it.
        if (c.started && c.end > c.start) {
            detail::driveTo(c.action.get(), c.composite, 0);
            if (!_target) return;
        }
        // Clearing the flag lets the child run to its end again when time moves forward, so an
        // instant action can fire a second time after a swing back.
        c.finished = false;
        --i;
        _children[i].finished = false;
    }
    for (;;) {
        Child& c = _children[i];
        // A child starts once per run of the sequence. After a swing back it keeps the start
        // values it first recorded, which is what lets it return to the same place.
        if (!c.started) {
            c.started = true;
            c.action->startWithTarget(_target);
        }
        if (L + kTimeEpsilon >= c.end) {
            // The flag keeps the end from being applied twice, for instance when the last child
            // has finished and further seeks arrive.
            if (!c.finished) {
                c.finished = true;
                detail::driveToEnd(c.action.get(), c.composite);
                // A callback may have stopped us (or destroyed the target).
                if (!_target) return;
            }
            if (i + 1 >= _children.size()) break;
            ++i;
        } else {
            c.finished = false;
            // The epsilon can move us on to a child slightly early: with a start of 0.5 and L at
            // 0.49995 the difference is negative, so it is raised to 0.
            detail::driveTo(c.action.get(), c.composite, std::max(0.0, L - c.start));
            if (!_target) return;
            break;
        }
    }
    // Remembered so that the next seek resumes at this child instead of walking the list from the
    // beginning.
    _current = i;
}

// Each child is cloned, so both sequences can run at once. A child whose clone is null makes the
// whole clone null.
Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> v;
    for (const Child& c : _children) v.push_back(c.action->clone());
    return createWithVector(v);
}

Sequence* Sequence::reverse() const {
    std::vector<FiniteTimeAction*> v;
    for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
        FiniteTimeAction* r = it->action->reverse();
        // One child without a reverse makes the whole sequence irreversible; leaving it out would
        // give a different motion.
        if (!r) return nullptr;
        v.push_back(r);
    }
    return createWithVector(v);
}

// --- Spawn ------------------------------------------------------------------

Spawn* Spawn::failed() {
    logWarning("Spawn: an action in the list is null");
    return nullptr;
}

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    std::vector<FiniteTimeAction*> v(actions);
    return createWithVector(v);
}

Spawn* Spawn::createWithVector(const std::vector<FiniteTimeAction*>& actions) {
    if (std::find(actions.begin(), actions.end(), nullptr) != actions.end()) return failed();
    return createObject<Spawn>(actions);
}

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b) {
    if (!a || !b) return failed();
    return createWithVector({a, b});
}

// Lasts as long as its longest child: children of 1 and 3 seconds give 3, and an empty list gives
// 0.
bool Spawn::init(const std::vector<FiniteTimeAction*>& actions) {
    double d = 0;
    for (RefPtr<FiniteTimeAction>& a : adoptChildren(actions)) {
        Child c;
        c.action = a;
        c.composite = dynamic_cast<TimedComposite*>(a.get());
        d = std::max(d, a->getDuration());
        _children.push_back(std::move(c));
    }
    return initWithDuration(d);
}

Spawn::~Spawn() = default;

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    for (Child& c : _children) {
        c.finished = false;
        // Unlike in a Sequence, the children all start now, so they record the node's state at the
        // same moment.
        c.action->startWithTarget(target);
    }
}

void Spawn::stop() {
    for (Child& c : _children) c.action->stop();
    ActionInterval::stop();
}

void Spawn::seekTime(double L) {
    for (Child& c : _children) {
        // Checked before each child, because a callback in the previous one may have stopped the
        // spawn.
        if (!_target) return;
        double d = c.action->getDuration();
        if (L + kTimeEpsilon >= d) {
            // A child shorter than the spawn ends once and is then left alone. With children of 1
            // and 3 seconds and L = 2, the first has ended and the second is driven to two thirds.
            if (c.finished) continue;
            c.finished = true;
            detail::driveToEnd(c.action.get(), c.composite);
        } else {
            c.finished = false;
            detail::driveTo(c.action.get(), c.composite, std::max(0.0, L));
        }
    }
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> v;
    for (const Child& c : _children) v.push_back(c.action->clone());
    return createWithVector(v);
}

Spawn* Spawn::reverse() const {
    // Reversed, a shorter child ends with the spawn: it starts after a delay.
    std::vector<FiniteTimeAction*> v;
    for (const Child& c : _children) {
        FiniteTimeAction* r = c.action->reverse();
        if (!r) return nullptr;
        // In a 3-second spawn, a 1-second child is given a 2-second delay in front, so its reverse
        // runs from 2 to 3.
        double pad = _duration - c.action->getDuration();
        if (pad > kTimeEpsilon) r = Sequence::createWithTwoActions(DelayTime::create(pad), r);
        v.push_back(r);
    }
    return createWithVector(v);
}

// --- Repeat -----------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    if (!action) {
        logWarning("Repeat: null action");
        return nullptr;
    }
    return createObject<Repeat>(action, times);
}

// An inner action of 0.4 seconds run 3 times gives 1.2. With zero times the duration is 0, and
// seekTime returns before touching the inner action.
bool Repeat::init(FiniteTimeAction* action, unsigned times) {
    _inner.reset(action);
    _innerComposite = dynamic_cast<TimedComposite*>(action);
    _times = times;
    return initWithDuration(action->getDuration() * times);
}

Repeat::~Repeat() = default;

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _iteration = 0;
    _inner->startWithTarget(target);
}

void Repeat::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void Repeat::seekTime(double L) {
    if (!_target || _iteration >= _times) return;
    const double d = _inner->getDuration();
    // An inner action without length gives no time to divide by, so all remaining repetitions run
    // in a single seek.
    const bool instant = d <= kTimeEpsilon;
    // Iteration k ends at (k + 1) * d: computed, never accumulated.
    while (_iteration < _times && (instant || L + kTimeEpsilon >= (_iteration + 1) * d)) {
        // The run is driven to its exact end before the next one starts, because the next one
        // records its start from there. A move by 10 repeated 3 times adds up to 30 even when a
        // frame skips past an end.
        detail::driveToEnd(_inner.get(), _innerComposite);
        if (!_target) return;
        ++_iteration;
        // The inner action is not restarted after the last run, so the node rests at the end
        // state.
        if (_iteration < _times) {
            _inner->stop();
            _inner->startWithTarget(_target);
        }
    }
    // Drives the unfinished run to its own local time: with d = 0.5 and L = 1.2, two runs have
    // ended and the third stands at 0.2.
    if (_iteration < _times) detail::driveTo(_inner.get(), _innerComposite, std::max(0.0, L - _iteration * d));
}

Repeat* Repeat::clone() const { return create(_inner->clone(), _times); }

Repeat* Repeat::reverse() const {
    FiniteTimeAction* r = _inner->reverse();
    return r ? create(r, _times) : nullptr;
}

// --- RepeatForever ----------------------------------------------------------

RepeatForever* RepeatForever::create(FiniteTimeAction* action) {
    if (!action) {
        logWarning("RepeatForever: null action");
        return nullptr;
    }
    return createObject<RepeatForever>(action);
}

bool RepeatForever::init(FiniteTimeAction* action) {
    _inner.reset(action);
    _innerComposite = dynamic_cast<TimedComposite*>(action);
    // No duration is set, unlike in Repeat, because there is no last run to end on.
    return true;
}

RepeatForever::~RepeatForever() = default;

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _elapsed = 0;
    _cycles = 0;
    _inner->startWithTarget(target);
}

void RepeatForever::stop() {
    _inner->stop();
    Action::stop();
}

void RepeatForever::step(float dt) {
    if (!_target) return;
    const double d = _inner->getDuration();
    _elapsed += dt;
    // An inner action without length runs once per step. In the loop below, subtracting a zero
    // duration would make no headway.
    if (d <= kTimeEpsilon) {
        detail::driveToEnd(_inner.get(), _innerComposite);
        if (!_target) return;
        ++_cycles;
        _elapsed = 0;
        _inner->stop();
        _inner->startWithTarget(_target);
        return;
    }
    int runs = 0;
    // Finishes every run that fits in the elapsed time. With d = 0.5 and 1.2 elapsed, two runs end
    // and 0.2 is left for the third.
    while (_elapsed + kTimeEpsilon >= d) {
        detail::driveToEnd(_inner.get(), _innerComposite);
        if (!_target) return;
        // The time past the end belongs to the next run.
        _elapsed -= d;
        ++_cycles;
        // The equality means that skipping happens at most once per step. With d = 0.01 and a step
        // of 60 seconds, 1000 runs use up 10 seconds and about 5000 more are only counted.
        if (++runs == 1000) {
            // A huge step: skip whole runs rather than replay them.
            double skip = std::floor(_elapsed / d);
            _cycles += static_cast<unsigned long>(skip);
            _elapsed -= skip * d;
        }
        _inner->stop();
        _inner->startWithTarget(_target);
    }
    // A run may be counted as finished up to kTimeEpsilon early, leaving _elapsed just below zero.
    // The negative rest stays in _elapsed so that the cycles do not drift, but the inner action is
    // driven from 0.
    detail::driveTo(_inner.get(), _innerComposite, std::max(0.0, _elapsed));
}

RepeatForever* RepeatForever::clone() const { return create(_inner->clone()); }

RepeatForever* RepeatForever::reverse() const {
    FiniteTimeAction* r = _inner->reverse();
    return r ? create(r) : nullptr;
}

// --- Speed ------------------------------------------------------------------

Speed* Speed::create(ActionInterval* action, float speed) {
    if (!action) return nullptr;
    return createObject<Speed>(action, speed);
}

bool Speed::init(ActionInterval* action, float speed) {
    _inner.reset(action);
    _speed = speed;
    return true;
}

Speed::~Speed() = default;

void Speed::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _inner->startWithTarget(target);
}

void Speed::stop() {
    _inner->stop();
    Action::stop();
}

// Here the inner action keeps its own time through step, so scaling dt is enough: at speed 2, an
// action of 1 second ends after 0.5. This is also why isDone asks the inner action.
void Speed::step(float dt) { _inner->step(dt * _speed); }
bool Speed::isDone() const { return _inner->isDone(); }
Speed* Speed::clone() const { return create(_inner->clone(), _speed); }

Speed* Speed::reverse() const {
    ActionInterval* r = _inner->reverse();
    return r ? create(r, _speed) : nullptr;
}

// --- MoveBy / MoveTo --------------------------------------------------------

MoveBy* MoveBy::create(double d, const Vec2& delta) { return createObject<MoveBy>(d, delta); }

bool MoveBy::init(double d, const Vec2& delta) {
    _delta = delta;
    return initWithDuration(d);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The target is used without a check, so starting needs a real node. _previous holds the
    // position we last set, which update needs to notice other movers.
    _start = _previous = target->getPosition();
}

void MoveBy::update(float t) {
    if (!_target) return;
    // Keep whatever moved the node since our last update (another move).
    Vec2 cur = _target->getPosition();
    // Moves our origin by whatever others added. With a start of 0 and a delta of 10, we set 5 at
    // half time; if another move makes that 8, the origin becomes 3 and we end at 13.
    _start += cur - _previous;
    Vec2 p = _start + _delta * t;
    _target->setPosition(p);
    _previous = p;
}

MoveBy* MoveBy::clone() const { return create(_duration, _delta); }
MoveBy* MoveBy::reverse() const { return create(_duration, -_delta); }

MoveTo* MoveTo::create(double d, const Vec2& p) { return createObject<MoveTo>(d, p); }

bool MoveTo::init(double d, const Vec2& p) {
    _end = p;
    // The delta is not known until the action starts, so zero stands in for it until then.
    return MoveBy::init(d, Vec2::ZERO);
}

void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    // Must follow the base call, which reads the node's position into _start. Starting again works
    // out a new delta from wherever the node is then.
    _delta = _end - _start;
}

// Passes the end point and not the delta, which belongs to one run, so the clone heads for the
// same point from its own start.
MoveTo* MoveTo::clone() const { return create(_duration, _end); }

// --- ScaleTo / ScaleBy ------------------------------------------------------

ScaleTo* ScaleTo::create(double d, float s) { return createObject<ScaleTo>(d, s, s); }
ScaleTo* ScaleTo::create(double d, float sx, float sy) { return createObject<ScaleTo>(d, sx, sy); }

bool ScaleTo::init(double d, float sx, float sy) {
    _endX = sx;
    _endY = sy;
    return initWithDuration(d);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read on each start, so the same action can run again from whatever scale the node has by
    // then.
    _startX = target->getScaleX();
    _startY = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (!_target) return;
    _target->setScaleX(_startX + (_endX - _startX) * t);
    _target->setScaleY(_startY + (_endY - _startY) * t);
}

ScaleTo* ScaleTo::clone() const { return create(_duration, _endX, _endY); }

ScaleBy* ScaleBy::create(double d, float s) { return createObject<ScaleBy>(d, s, s); }
ScaleBy* ScaleBy::create(double d, float sx, float sy) { return createObject<ScaleBy>(d, sx, sy); }

bool ScaleBy::init(double d, float sx, float sy) {
    _byX = sx;
    _byY = sy;
    return ScaleTo::init(d, sx, sy);
}

void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    // The base class works with end values, so the factors become absolute scales once the start
    // is known: a node at scale 2 with a factor of 1.5 heads for 3.
    _endX = _startX * _byX;
    _endY = _startY * _byY;
}

// Uses the stored factors, because _endX and _endY hold absolute scales from the last start.
ScaleBy* ScaleBy::clone() const { return create(_duration, _byX, _byY); }

ScaleBy* ScaleBy::reverse() const {
    // A factor of zero has no inverse. Otherwise the reverse uses the reciprocal, so 0.5 becomes
    // 2.
    if (_byX == 0 || _byY == 0) return nullptr;
    return create(_duration, 1.0f / _byX, 1.0f / _byY);
}

// --- RotateTo / RotateBy ----------------------------------------------------

RotateTo* RotateTo::create(double d, float deg) { return createObject<RotateTo>(d, deg); }

bool RotateTo::init(double d, float deg) {
    _to = deg;
    return initWithDuration(d);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = std::fmod(target->getRotation(), 360.0f);
    // Takes the shorter way round. From 350 to 10 the difference is -340, which becomes +20, so
    // the node turns on to 370, the same direction as 10.
    _diff = std::fmod(_to - _start, 360.0f);
    if (_diff > 180) _diff -= 360;
    if (_diff < -180) _diff += 360;
}

void RotateTo::update(float t) {
    if (_target) _target->setRotation(_start + _diff * t);
}

RotateTo* RotateTo::clone() const { return create(_duration, _to); }

RotateBy* RotateBy::create(double d, float deg) { return createObject<RotateBy>(d, deg); }

bool RotateBy::init(double d, float deg) {
    _by = deg;
    return initWithDuration(d);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The angle is not reduced to one turn here, so a turn by 720 really goes round twice.
    _start = target->getRotation();
}

void RotateBy::update(float t) {
    // Worked out from the start value every time, so a rotation set by something else during the
    // run is overwritten, whereas MoveBy keeps such changes.
    if (_target) _target->setRotation(_start + _by * t);
}

RotateBy* RotateBy::clone() const { return create(_duration, _by); }
RotateBy* RotateBy::reverse() const { return create(_duration, -_by); }

// --- FadeTo / FadeIn / FadeOut ----------------------------------------------

static uint8_t lerpByte(uint8_t a, uint8_t b, float t) {
    // An overshooting ease can take the value past a byte. From 55 to 255 at t = 1.05 the result
    // is 265, which would wrap round to 9 without the clamp.
    float v = a + (static_cast<float>(b) - a) * t;
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

FadeTo* FadeTo::create(double d, uint8_t o) { return createObject<FadeTo>(d, o); }

bool FadeTo::init(double d, uint8_t o) {
    _to = o;
    return initWithDuration(d);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Fades begin at the node's current opacity, also for FadeIn and FadeOut: a node at 128 fades
    // in from 128, not from 0.
    _from = target->getOpacity();
}

void FadeTo::update(float t) {
    if (_target) _target->setOpacity(lerpByte(_from, _to, t));
}

FadeTo* FadeTo::clone() const { return create(_duration, _to); }

FadeIn* FadeIn::create(double d) { return createObject<FadeIn>(d, uint8_t(255)); }
FadeIn* FadeIn::clone() const { return create(_duration); }
// Fades to 0 and not back to the opacity the node had before, since the earlier value is not kept
// for the reverse.
FadeTo* FadeIn::reverse() const { return FadeOut::create(_duration); }

FadeOut* FadeOut::create(double d) { return createObject<FadeOut>(d, uint8_t(0)); }
FadeOut* FadeOut::clone() const { return create(_duration); }
FadeTo* FadeOut::reverse() const { return FadeIn::create(_duration); }

// --- TintTo -----------------------------------------------------------------

TintTo* TintTo::create(double d, uint8_t r, uint8_t g, uint8_t b) { return createObject<TintTo>(d, Color3B(r, g, b)); }
TintTo* TintTo::create(double d, const Color3B& c) { return createObject<TintTo>(d, c); }

bool TintTo::init(double d, const Color3B& c) {
    _to = c;
    return initWithDuration(d);
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}

void TintTo::update(float t) {
    if (!_target) return;
    // The three channels are blended separately from the colour stored at the start, so rounding
    // errors do not build up from frame to frame.
    _target->setColor(Color3B(lerpByte(_from.r, _to.r, t), lerpByte(_from.g, _to.g, t), lerpByte(_from.b, _to.b, t)));
}

TintTo* TintTo::clone() const { return create(_duration, _to); }

}  // namespace pb
