/*
 * Keeps a list of sprite frames with one delay and a loop count, and plays it on a sprite as an
 * interval action. update turns the action's progress, 0 to 1, into a frame index and sets the
 * sprite's frame only when that index differs from _shown. If the animation asks for it,
 * startWithTarget holds the sprite's earlier frame, and update at the end or stop before it puts
 * that frame back.
 */
#include "engine/scene/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"

namespace pb {

Animation* Animation::create() { return createObject<Animation>(); }

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delay, unsigned loops) {
    Animation* a = create();
    for (SpriteFrame* f : frames) a->addSpriteFrame(f);
    a->setDelayPerUnit(delay);
    a->setLoops(loops);
    return a;
}

Animation::~Animation() {
    // The standard does not fix the order in which a vector destroys its elements, so the
    // references are let go here in a set order.
    for (auto& f : _frames) f = nullptr;  // first to last
}

void Animation::addSpriteFrame(SpriteFrame* f) {
    if (!f) return;
    _frames.emplace_back(f);
}

void Animation::addSpriteFrameWithFile(const std::string& file) {
    SpriteFrame* f = SpriteFrame::create(file);
    if (!f) {
        logWarning("Animation: frame '%s' skipped (no image)", file.c_str());
        return;
    }
    addSpriteFrame(f);
}

float Animation::getDuration() const { return static_cast<float>(_frames.size()) * _delay * static_cast<float>(_loops); }

Animation* Animation::clone() const {
    Animation* a = create();
    for (const auto& f : _frames) a->addSpriteFrame(f.get());
    a->setDelayPerUnit(_delay);
    a->setLoops(_loops);
    a->setRestoreOriginalFrame(_restore);
    return a;
}

// --- Animate -----------------------------------------------------------------

Animate* Animate::create(Animation* animation) {
    if (!animation) return nullptr;
    return createObject<Animate>(animation);
}

Animate::~Animate() = default;

bool Animate::init(Animation* a) {
    _animation.reset(a);
    // The length is taken once, here; changing the animation's delay or loops later does not alter
    // it.
    return initWithDuration(a->getDuration());
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _original = nullptr;
    _shown = -1;
    if (auto* s = dynamic_cast<Sprite*>(target)) {
        if (_animation->getRestoreOriginalFrame()) {
            _original.reset(s->getSpriteFrame());
        }
    }
}

void Animate::update(float t) {
    auto* s = dynamic_cast<Sprite*>(_target);
    const auto& frames = _animation->getFrames();
    if (!s || frames.empty()) return;
    if (t >= 1.0f && _original) {
        restore();
        return;
    }
    // A loop count of 0 plays as one pass, as multiplying by 0 would hold the first frame.
    unsigned loops = std::max(1u, _animation->getLoops());
    double pos = static_cast<double>(t) * loops;  // loops done + fraction of the current one
    double frac = pos - std::floor(pos);
    // At the end pos is a whole number and its fraction 0, which would show the first frame again;
    // 1 selects the last.
    if (t >= 1.0f) frac = 1.0;
    int n = static_cast<int>(frames.size());
    // With 4 frames, 2 loops and t = 0.625, pos is 1.25 and frac 0.25, giving frame 1. The small
    // addition keeps a product that rounds just below a whole number from showing the frame
    // before; min keeps frac = 1 inside the list.
    int idx = std::min(n - 1, static_cast<int>(frac * n + 1e-6));
    if (idx != _shown) {
        s->setSpriteFrame(frames[idx].get());
        _shown = idx;
    }
}

void Animate::restore() {
    if (auto* s = dynamic_cast<Sprite*>(_target); s && _original) s->setSpriteFrame(_original.get());
    _shown = -1;
}

void Animate::stop() {
    // Done before the base class stops, because restore works on _target.
    if (_original) restore();
    _original = nullptr;
    ActionInterval::stop();
}

// The copy gets its own Animation, so changing one's settings leaves the other alone; the sprite
// frames are shared.
Animate* Animate::clone() const { return create(_animation->clone()); }

Animate* Animate::reverse() const {
    std::vector<SpriteFrame*> rev;
    for (auto it = _animation->getFrames().rbegin(); it != _animation->getFrames().rend(); ++it) rev.push_back(it->get());
    Animation* a = Animation::createWithSpriteFrames(rev, _animation->getDelayPerUnit(), _animation->getLoops());
    a->setRestoreOriginalFrame(_animation->getRestoreOriginalFrame());
    return create(a);
}

}  // namespace pb
