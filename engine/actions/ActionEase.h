/*
 * Declares the curves as plain functions and, on top of them, action classes that drive another
 * interval action through a curve. ActionEase holds the inner action and does the shared work; a
 * concrete class adds only its ease function, its factory and its way of cloning and reversing.
 * Since the classes are generated by macros, a new curve needs a function, a class line here and a
 * matching implementation line in the source file.
 */
#pragma once
// Easing wrappers: run an interval action with its progress t remapped by a
// curve f, f(0) = 0 and f(1) = 1 (back curves overshoot between). The pure
// curves are in pb::ease for tests and custom actions.
#include "engine/actions/ActionInterval.h"

namespace pb {

namespace ease {
// For positive t these two undo each other: with rate 2, in(0.5) is 0.25 and out(0.25) is 0.5. The
// rate must not be 0, because out divides by it.
float in(float t, float rate);
float out(float t, float rate);
float inOut(float t, float rate);
float cubicIn(float t);
float cubicOut(float t);
float cubicInOut(float t);
float backIn(float t);
float backOut(float t);
float backInOut(float t);
float exponentialIn(float t);
float exponentialOut(float t);
float exponentialInOut(float t);
// Bounce curves rise and fall several times but stay within 0 and 1, unlike the back curves.
float bounceIn(float t);
float bounceOut(float t);
float bounceInOut(float t);
float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);
}  // namespace ease

class ActionEase : public ActionInterval {
public:
    // Returns false for a null action and then leaves the inner pointer unset.
    bool init(ActionInterval* inner);
    ~ActionEase() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    // The pointer is borrowed: the ease keeps its own reference, so a caller that wants the action
    // for longer must take one too.
    ActionInterval* getInnerAction() const { return _inner.get(); }
    ActionEase* clone() const override = 0;
    ActionEase* reverse() const override = 0;

protected:
    // The curve itself. update asks for it between the ends and supplies exactly 0 and 1 there, so
    // a small rounding error at the ends does no harm.
    virtual float ease(float t) const = 0;
    // Used without a null check when starting, stopping, updating and cloning, so an ease whose
    // init failed must not be run.
    RefPtr<ActionInterval> _inner;
};

// Curves with a rate: t^rate, t^(1/rate), and the two halves joined.
class EaseRateAction : public ActionEase {
public:
    bool init(ActionInterval* inner, float rate);
    float getRate() const { return _rate; }

protected:
    float _rate = 1;
};

// The reverse is typed as ActionEase because it may be another class: EaseIn reverses to EaseOut.
#define PB_EASE_RATE_CLASS(Name)                                   \
    class Name : public EaseRateAction {                           \
    public:                                                        \
        static Name* create(ActionInterval* action, float rate);   \
        Name* clone() const override;                              \
        ActionEase* reverse() const override;                      \
                                                                   \
    protected:                                                     \
        float ease(float t) const override;                        \
    };

PB_EASE_RATE_CLASS(EaseIn)
PB_EASE_RATE_CLASS(EaseOut)
PB_EASE_RATE_CLASS(EaseInOut)
#undef PB_EASE_RATE_CLASS

#define PB_EASE_CLASS(Name)                                        \
    class Name : public ActionEase {                               \
    public:                                                        \
        static Name* create(ActionInterval* action);               \
        Name* clone() const override;                              \
        ActionEase* reverse() const override;                      \
                                                                   \
    protected:                                                     \
        float ease(float t) const override;                        \
    };

PB_EASE_CLASS(EaseCubicActionIn)
PB_EASE_CLASS(EaseCubicActionOut)
PB_EASE_CLASS(EaseCubicActionInOut)
PB_EASE_CLASS(EaseBackIn)
PB_EASE_CLASS(EaseBackOut)
PB_EASE_CLASS(EaseBackInOut)
PB_EASE_CLASS(EaseExponentialIn)
PB_EASE_CLASS(EaseExponentialOut)
PB_EASE_CLASS(EaseExponentialInOut)
PB_EASE_CLASS(EaseBounceIn)
PB_EASE_CLASS(EaseBounceOut)
PB_EASE_CLASS(EaseBounceInOut)
PB_EASE_CLASS(EaseSineIn)
PB_EASE_CLASS(EaseSineOut)
PB_EASE_CLASS(EaseSineInOut)
#undef PB_EASE_CLASS

}  // namespace pb
