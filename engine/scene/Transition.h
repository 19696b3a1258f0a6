#pragma once
// Scene transitions. The incoming scene is entered when the transition starts
// and gets onEnterTransitionDidFinish when it ends; the outgoing scene keeps
// running (its actions go on) until the end, then exits and is released.
#include "engine/base/RefPtr.h"
#include "engine/scene/Scene.h"

namespace pb {

class LayerColor;

class TransitionScene : public Scene {
public:
    ~TransitionScene() override;
    bool initWithDuration(double duration, Scene* in);
    Scene* getInScene() const { return _inScene.get(); }
    Scene* getOutScene() const { return _outScene.get(); }
    double getDuration() const { return _duration; }
    double getElapsed() const { return _elapsed; }

    // Director hooks.
    void begin(Scene* outgoing);
    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void update(float dt) override;
    bool isFinished() const { return _finished; }

protected:
    virtual void onProgress(double /*t*/) {}
    RefPtr<Scene> _inScene;
    RefPtr<Scene> _outScene;
    double _duration = 0;
    double _elapsed = 0;
    bool _finished = false;
};

// Fades the old scene out to a colour over the first half, then the new scene
// in from it over the second half.
class TransitionFade : public TransitionScene {
public:
    static TransitionFade* create(double duration, Scene* in, const Color3B& color = Color3B::BLACK);
    bool initWithColor(double duration, Scene* in, const Color3B& color);
    void visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t flags) override;
    bool isShowingIncoming() const { return _showIn; }
    uint8_t getVeilOpacity() const;

protected:
    void onProgress(double t) override;
    LayerColor* _veil = nullptr;
    bool _showIn = false;
};

}  // namespace pb
