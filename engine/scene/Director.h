#pragma once
// The director: owns the running scene, the scheduler, action manager and event
// dispatcher, and runs one frame per mainLoop(dt) call. Order inside a frame:
//   1. input events queued since the last frame (touches, keys)
//   2. tasks posted from other threads (TaskQueue)
//   3. scheduled updates, timers, then actions (Scheduler::update)
//   4. a pending scene change (after a transition or replaceScene), then the audio
//      service's update (ended sounds, ducking)
//   5. drawing (skipped when the view has no GL)
//   6. the autorelease pool is drained
#include <functional>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

namespace pb {

class Node;
class Scene;
class Scheduler;
class ActionManager;
class EventDispatcher;
class GLView;
class Renderer;

enum class TouchPhase { Began, Moved, Ended, Cancelled };
enum class KeyCode { Unknown, Back, Escape, Backspace, Enter, Space, Other };

class Director {
public:
    static Director* getInstance();
    // The director if one exists (no creation); for destructors.
    static Director* peekInstance();
    // Tears down scenes, listeners, schedules (tests use it between cases).
    static void destroyInstance();

    // --- Scenes --------------------------------------------------------------
    void runWithScene(Scene* scene);
    // Replaces the running scene at the end of this frame's logic (or at the
    // end of the running transition). A TransitionScene fades between them.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return _running.get(); }
    bool isInTransition() const;
    void end() { _ending = true; }
    bool isEnding() const { return _ending; }

    // --- Frame loop ----------------------------------------------------------
    void setAnimationInterval(double seconds) { _interval = seconds; }
    double getAnimationInterval() const { return _interval; }
    void stopAnimation() { _animating = false; }
    void startAnimation() { _animating = true; }
    bool isAnimating() const { return _animating; }
    void setDisplayStats(bool) {}
    // One frame. Does nothing while the animation is stopped.
    void mainLoop(float dt);
    // Fixed-step mode: the host steps with getAnimationInterval() and never sleeps.
    void setFixedStep(bool f) { _fixedStep = f; }
    bool isFixedStep() const { return _fixedStep; }
    // Draw only frames that ask for it (a capture, requestDraw): for scripted
    // headless runs, where nobody looks at the frames in between.
    void setDrawOnDemand(bool on) { _drawOnDemand = on; }
    bool isDrawOnDemand() const { return _drawOnDemand; }
    void requestDraw() { _drawRequested = true; }
    double getTotalTime() const { return _totalTime; }
    unsigned long getTotalFrames() const { return _frames; }
    float getDeltaTime() const { return _dt; }

    // --- View ----------------------------------------------------------------
    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const { return _view.get(); }
    Size getWinSize() const;            // design size
    Size getWinSizeInPixels() const;    // design size × content scale factor (1)
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    float getContentScaleFactor() const { return 1.0f; }
    Vec2 convertToGL(const Vec2& windowPoint) const;
    Vec2 convertToUI(const Vec2& glPoint) const;

    // --- Services ------------------------------------------------------------
    Scheduler* getScheduler() const { return _scheduler.get(); }
    ActionManager* getActionManager() const { return _actionManager.get(); }
    EventDispatcher* getEventDispatcher() const { return _dispatcher.get(); }
    Renderer* getRenderer() const { return _renderer; }
    void setRenderer(Renderer* r) { _renderer = r; }
    // A node drawn over every scene after the frame's captures were read: what
    // the platform shows beside the game (the desktop's ad stand-ins), which the
    // game's own captures must not contain. Retained; null removes it.
    void setOverlay(Node* overlay);
    Node* getOverlay() const { return _overlay.get(); }
    // Called after each frame is drawn (captures hook here).
    void addAfterDrawCallback(std::function<void()> cb) { _afterDraw.push_back(std::move(cb)); }

    // Input (from the host; window coordinates, device pixels) -------------
    void queueTouch(TouchPhase phase, int id, const Vec2& windowPoint);
    void queueKey(KeyCode key, bool pressed);
    void queueAcceleration(float x, float y, float z);
    // Hook that may swallow input before the game sees it (the host's
    // full-screen ad stand-in). Returns true to swallow.
    using InputFilter = std::function<bool(TouchPhase, int, const Vec2& designPoint)>;
    void setInputFilter(InputFilter f) { _inputFilter = std::move(f); }

    // Internal: a transition calls this when it has finished.
    void setNextScene(Scene* s);
    // Called when a scene is entered (at the start of its transition).
    void setSceneEnteredHook(std::function<void(Scene*)> f) { _sceneEntered = std::move(f); }

private:
    Director();
    ~Director();
    void dispatchInput();
    void applyPendingScene();
    void drawScene();

    struct QueuedInput {
        enum Kind { Touch, Key, Accel } kind;
        TouchPhase phase;
        int id;
        Vec2 point;
        KeyCode key;
        bool pressed;
        float ax, ay, az;
    };

    RefPtr<Scene> _running;
    RefPtr<Node> _overlay;
    RefPtr<Scene> _next;    // requested by replaceScene
    RefPtr<Scene> _queued;  // requested during a transition
    bool _transitionDone = false;
    std::function<void(Scene*)> _sceneEntered;
    RefPtr<Scheduler> _scheduler;
    RefPtr<ActionManager> _actionManager;
    RefPtr<EventDispatcher> _dispatcher;
    Renderer* _renderer = nullptr;
    RefPtr<GLView> _view;
    double _interval = 1.0 / 60;
    bool _animating = true;
    bool _fixedStep = false;
    bool _drawOnDemand = false;
    bool _drawRequested = false;
    bool _ending = false;
    double _totalTime = 0;
    unsigned long _frames = 0;
    float _dt = 0;
    std::vector<QueuedInput> _input;
    std::vector<std::function<void()>> _afterDraw;
    InputFilter _inputFilter;
};

}  // namespace pb
