/*
 * Remaps the progress of an interval action through a curve before passing it on. The free
 * functions in ease are pure maths; each wrapper class, stamped out by a macro, picks one of them
 * and names the class used for its reverse. Time is counted by the wrapper alone: its inherited
 * step turns elapsed time into t, update bends t, and the inner action receives update but not
 * step. The wrapper must therefore start and stop the inner action itself, and init must have
 * succeeded before either happens.
 */
#include "engine/actions/ActionEase.h"

#include <cmath>

#include "engine/base/Log.h"

namespace pb {

namespace ease {

float in(float t, float rate) { return std::pow(t, rate); }
float out(float t, float rate) { return std::pow(t, 1.0f / rate); }
// Each half covers half the time and half the distance. With rate 2, t = 0.25 gives 0.5 * 0.5^2 =
// 0.125 and t = 0.75 gives 1 - 0.5 * 0.5^2 = 0.875, so the halves mirror each other and meet at
// 0.5.
float inOut(float t, float rate) {
    t *= 2;
    if (t < 1) return 0.5f * std::pow(t, rate);
    return 1.0f - 0.5f * std::pow(2.0f - t, rate);
}

float cubicIn(float t) { return t * t * t; }
// This is cubicIn turned round, 1 - (1 - t)^3: shifting t to the range -1 to 0 makes the cube
// negative, so adding 1 lands on 1 at the end.
float cubicOut(float t) {
    t -= 1;
    return t * t * t + 1;
}
float cubicInOut(float t) {
    if (t < 0.5f) return 4 * t * t * t;
    t = 2 * t - 2;
    return 0.5f * t * t * t + 1;
}

constexpr float kBack = 1.70158f;
float backIn(float t) { return t * t * ((kBack + 1) * t - kBack); }
float backOut(float t) {
    t -= 1;
    return t * t * ((kBack + 1) * t + kBack) + 1;
}
float backInOut(float t) {
    const float s = kBack * 1.525f;
    t *= 2;
    if (t < 1) return 0.5f * (t * t * ((s + 1) * t - s));
    t -= 2;
    return 0.5f * (t * t * ((s + 1) * t + s) + 2);
}

// The power never reaches zero: at t = 0 it would still give 2^-10, about 0.001, so the end is set
// by hand. The other two exponential curves treat their ends the same way.
float exponentialIn(float t) { return t <= 0 ? 0 : std::pow(2.0f, 10 * (t - 1)); }
float exponentialOut(float t) { return t >= 1 ? 1 : 1 - std::pow(2.0f, -10 * t); }
float exponentialInOut(float t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    if (t < 0.5f) return 0.5f * std::pow(2.0f, 20 * t - 10);
    return 0.5f * (2 - std::pow(2.0f, -20 * t + 10));
}

// Four parabolas joined where each reaches 1. At t = 2 / 2.75 the second gives 7.5625 * (0.5 /
// 2.75)^2 + 0.75 = 1, and the third starts from 1 as well. The added constants are the low points
// of the bounces: 0.75, 0.9375 and 0.984375.
float bounceOut(float t) {
    constexpr float k = 7.5625f, d = 2.75f;
    if (t < 1 / d) return k * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return k * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return k * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return k * t * t + 0.984375f;
}
float bounceIn(float t) { return 1 - bounceOut(1 - t); }
float bounceInOut(float t) {
    if (t < 0.5f) return 0.5f * bounceIn(2 * t);
    return 0.5f * bounceOut(2 * t - 1) + 0.5f;
}

float sineIn(float t) { return 1 - std::cos(t * kPi / 2); }
float sineOut(float t) { return std::sin(t * kPi / 2); }
float sineInOut(float t) { return -0.5f * (std::cos(kPi * t) - 1); }

}  // namespace ease

// The wrapper copies the inner duration once, here, so a later setDuration on the inner action
// does not change how long the ease runs.
bool ActionEase::init(ActionInterval* inner) {
    if (!inner) {
        logWarning("ease: null action");
        return false;
    }
    _inner.reset(inner);
    return initWithDuration(inner->getDuration());
}

ActionEase::~ActionEase() = default;

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void ActionEase::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) {
    // Exact ends whatever the curve's rounding.
    float e = t >= 1 ? 1.0f : (t <= 0 ? 0.0f : ease(t));
    // Back curves can make e negative or larger than 1, and bounce curves make it fall between
    // calls, so the inner action has to cope with progress that leaves the range or runs
    // backwards.
    _inner->update(e);
}

bool EaseRateAction::init(ActionInterval* inner, float rate) {
    _rate = rate;
    return ActionEase::init(inner);
}

// In ease::Fn the name before the :: is looked up among namespaces and types, so it finds the
// namespace although the member function is also called ease. An inner action that has no reverse
// makes the whole reverse null.
#define PB_EASE_RATE_IMPL(Name, Fn, Rev)                                                  \
    Name* Name::create(ActionInterval* a, float rate) { return createObject<Name>(a, rate); } \
    Name* Name::clone() const { return create(_inner->clone(), _rate); }                  \
    ActionEase* Name::reverse() const {                                                   \
        ActionInterval* r = _inner->reverse();                                            \
        return r ? static_cast<ActionEase*>(Rev::create(r, _rate)) : nullptr;             \
    }                                                                                     \
    float Name::ease(float t) const { return ease::Fn(t, _rate); }

// The third argument is the class that reverse() builds. In and Out swap, while InOut names itself
// because its curve is symmetric about the middle.
PB_EASE_RATE_IMPL(EaseIn, in, EaseOut)
PB_EASE_RATE_IMPL(EaseOut, out, EaseIn)
PB_EASE_RATE_IMPL(EaseInOut, inOut, EaseInOut)
#undef PB_EASE_RATE_IMPL

#define PB_EASE_IMPL(Name, Fn, Rev)                                                 \
    Name* Name::create(ActionInterval* a) { return createObject<Name>(a); }         \
    Name* Name::clone() const { return create(_inner->clone()); }                   \
    ActionEase* Name::reverse() const {                                             \
        ActionInterval* r = _inner->reverse();                                      \
        return r ? static_cast<ActionEase*>(Rev::create(r)) : nullptr;              \
    }                                                                               \
    float Name::ease(float t) const { return ease::Fn(t); }

PB_EASE_IMPL(EaseCubicActionIn, cubicIn, EaseCubicActionOut)
PB_EASE_IMPL(EaseCubicActionOut, cubicOut, EaseCubicActionIn)
PB_EASE_IMPL(EaseCubicActionInOut, cubicInOut, EaseCubicActionInOut)
PB_EASE_IMPL(EaseBackIn, backIn, EaseBackOut)
PB_EASE_IMPL(EaseBackOut, backOut, EaseBackIn)
PB_EASE_IMPL(EaseBackInOut, backInOut, EaseBackInOut)
PB_EASE_IMPL(EaseExponentialIn, exponentialIn, EaseExponentialOut)
PB_EASE_IMPL(EaseExponentialOut, exponentialOut, EaseExponentialIn)
PB_EASE_IMPL(EaseExponentialInOut, exponentialInOut, EaseExponentialInOut)
PB_EASE_IMPL(EaseBounceIn, bounceIn, EaseBounceOut)
PB_EASE_IMPL(EaseBounceOut, bounceOut, EaseBounceIn)
PB_EASE_IMPL(EaseBounceInOut, bounceInOut, EaseBounceInOut)
PB_EASE_IMPL(EaseSineIn, sineIn, EaseSineOut)
PB_EASE_IMPL(EaseSineOut, sineOut, EaseSineIn)
PB_EASE_IMPL(EaseSineInOut, sineInOut, EaseSineInOut)
#undef PB_EASE_IMPL

}  // namespace pb
