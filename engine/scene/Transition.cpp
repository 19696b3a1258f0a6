/*
 * Runs a timed change between two scenes and hands the incoming one to the Director at the end.
 * begin stores the outgoing scene, onEnter enters the incoming one and shows progress 0, and
 * update then passes a growing fraction, up to 1, to onProgress. The fade turns that fraction into
 * a veil opacity and a choice of which scene visit draws.
 */
#include "engine/scene/Transition.h"

#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"

namespace pb {

TransitionScene::~TransitionScene() = default;

bool TransitionScene::initWithDuration(double duration, Scene* in) {
    if (!in || !Scene::init()) return false;
    _duration = std::max(0.0, duration);
    _inScene.reset(in);
    return true;
}

void TransitionScene::begin(Scene* outgoing) {
    _outScene.reset(outgoing);
    if (_outScene) _outScene->onExitTransitionDidStart();
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    _inScene->onEnter();
    _elapsed = 0;
    onProgress(0);
    scheduleUpdate();
}

void TransitionScene::update(float dt) {
    if (_finished) return;
    _elapsed += dt;
    // A zero duration finishes on the first update without being divided by; the epsilon ends a
    // run whose summed steps fall just short of _duration.
    double t = _duration <= 0 || _elapsed + kTimeEpsilon >= _duration ? 1.0 : _elapsed / _duration;
    onProgress(t);
    if (t >= 1.0) {
        _finished = true;
        Director::getInstance()->setNextScene(_inScene.get());
    }
}

void TransitionScene::onExit() {
    Scene::onExit();
}

void TransitionScene::cleanup() {
    Scene::cleanup();
}

TransitionFade* TransitionFade::create(double duration, Scene* in, const Color3B& color) {
    auto* t = new (std::nothrow) TransitionFade();
    if (t && t->initWithColor(duration, in, color)) {
        t->autorelease();
        return t;
    }
    delete t;
    return nullptr;
}

bool TransitionFade::initWithColor(double duration, Scene* in, const Color3B& color) {
    if (!initWithDuration(duration, in)) return false;
    _veil = LayerColor::create(Color4B(color.r, color.g, color.b, 0));
    if (!_veil) return false;
    addChild(_veil);
    return true;
}

void TransitionFade::onProgress(double t) {
    _showIn = t >= 0.5;
    // Rises, then falls: t 0.25 and 0.75 both give v 0.5 and opacity 128, while t 0.5 gives 255,
    // just as the shown scene switches.
    double v = t < 0.5 ? t * 2 : (1.0 - t) * 2;
    _veil->setOpacity(static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5));
}

uint8_t TransitionFade::getVeilOpacity() const { return _veil->getOpacity(); }

void TransitionFade::visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t flags) {
    Scene* shown = (_showIn ? _inScene : _outScene).get();
    if (shown) shown->visit(renderer, parentTransform, flags);
    _veil->visit(renderer, parentTransform, flags);
}

}  // namespace pb
