/*
 * Runs the game one frame at a time and owns the running scene with its services. Input is queued
 * and handed on at the start of the next frame that runs. Once a scene is running, changes are not
 * made on the spot: replaceScene fills a slot, and applyPendingScene acts on it after the frame's
 * updates, so a scene is not torn down from inside its own update. A finished transition goes the
 * same way, through a flag that setNextScene raises.
 */
#include "engine/scene/Director.h"

#include "engine/actions/ActionManager.h"
#include "engine/actions/Scheduler.h"
#include "engine/base/Assert.h"
#include "engine/base/Log.h"
#include "engine/base/TaskQueue.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/audio/SimpleAudio.h"
#include "engine/renderer/GLView.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transition.h"

namespace pb {

static Director* g_director = nullptr;

Director* Director::getInstance() {
    if (!g_director) g_director = new Director();
    return g_director;
}

Director* Director::peekInstance() { return g_director; }

void Director::destroyInstance() {
    // g_director stays set while the destructor runs, so code that asks for the director during
    // teardown gets this one instead of creating another.
    delete g_director;
    g_director = nullptr;
    forgetMainThread();
}

Director::Director() {
    _scheduler = RefPtr<Scheduler>::adopt(new Scheduler());
    _actionManager = RefPtr<ActionManager>::adopt(new ActionManager());
    _scheduler->setActionManager(_actionManager.get());
    _dispatcher = RefPtr<EventDispatcher>::adopt(new EventDispatcher());
}

Director::~Director() {
    // Tear down scenes while the services still exist.
    if (RefPtr<Scene> running = std::move(_running)) {
        if (running->isRunning()) running->onExit();
        running->cleanup();
    }
    _next = nullptr;
    _queued = nullptr;
    _overlay = nullptr;
    // Frees what the scenes left in the autorelease pool while the services still exist. The
    // second clear below does the same for objects released by emptying the services.
    PoolManager::getInstance()->currentPool()->clear();
    _dispatcher->removeAllEventListeners();
    _scheduler->unscheduleAll();
    _actionManager->removeAllActions();
    PoolManager::getInstance()->currentPool()->clear();
    _dispatcher = nullptr;
    _scheduler = nullptr;
    _actionManager = nullptr;
    // Comes after the scenes and services: if this is the last reference, the view goes, and its
    // GL context may go with it.
    _view = nullptr;
    g_director = nullptr;
}

void Director::setOpenGLView(GLView* view) {
    _view.reset(view);
}

void Director::setOverlay(Node* overlay) {
    _overlay.reset(overlay);
}

Size Director::getWinSize() const { return _view ? _view->getDesignResolutionSize() : Size(960, 640); }
Size Director::getWinSizeInPixels() const { return getWinSize() * getContentScaleFactor(); }
Size Director::getVisibleSize() const { return _view ? _view->getVisibleSize() : getWinSize(); }
Vec2 Director::getVisibleOrigin() const { return _view ? _view->getVisibleOrigin() : Vec2::ZERO; }

Vec2 Director::convertToGL(const Vec2& p) const {
    // Without a view only the y axis is flipped: at the default height of 640, y = 100 becomes
    // 540. convertToUI uses the same sum, as the flip is its own inverse.
    if (!_view) return Vec2(p.x, getWinSize().height - p.y);
    return _view->convertToDesign(p);
}

Vec2 Director::convertToUI(const Vec2& p) const {
    if (!_view) return Vec2(p.x, getWinSize().height - p.y);
    return _view->convertToWindow(p);
}

bool Director::isInTransition() const { return dynamic_cast<TransitionScene*>(_running.get()) != nullptr; }

static void enterScene(Scene* s, const std::function<void(Scene*)>& hook) {
    // The hook runs first, so it sees the scene before any of the scene's onEnter code.
    if (hook) hook(s);
    s->onEnter();
}

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (_running) {
        replaceScene(scene);
        return;
    }
    _running.reset(scene);
    if (auto* t = dynamic_cast<TransitionScene*>(scene)) {
        // There is no scene to leave, so the transition starts with a null outgoing scene; code
        // that uses getOutScene has to allow for that.
        t->begin(nullptr);
        enterScene(t->getInScene(), _sceneEntered);
        t->Scene::onEnter();  // TransitionScene::onEnter would enter the incoming scene twice
        t->scheduleUpdate();
    } else {
        enterScene(scene, _sceneEntered);
        scene->onEnterTransitionDidFinish();
    }
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    if (!_running) {
        runWithScene(scene);
        return;
    }
    // A request made during a transition waits in its own slot until the transition is over. Each
    // slot holds one scene, so of two requests before the change the later wins.
    RefPtr<Scene>& slot = isInTransition() ? _queued : _next;
    slot.reset(scene);
}

// Only a flag is raised, because the caller is the running transition: releasing it here would
// destroy it inside its own call.
void Director::setNextScene(Scene*) { _transitionDone = true; }

// The scene before has gone: so do its decoded sounds that nothing plays.
static void releaseOldSounds() {
    if (auto* audio = SimpleAudio::peekInstance()) audio->releaseOldSounds();
}

// Exits and cleans the scene, then lets go of it.
static void retireScene(RefPtr<Scene> s) {
    // The scene is taken by value, so this reference keeps it alive through onExit and cleanup.
    if (!s) return;
    if (s->isRunning()) s->onExit();
    s->cleanup();
}

void Director::applyPendingScene() {
    if (_transitionDone) {
        _transitionDone = false;
        auto* t = dynamic_cast<TransitionScene*>(_running.get());
        if (t) {
            Scene* in = t->getInScene();
            Scene* out = t->getOutScene();
            // Holding the transition also keeps in and out valid while they are used as plain
            // pointers. _running takes its own reference to the incoming scene before the
            // transition is let go.
            RefPtr<Scene> done = std::move(_running);  // the transition, until it has exited
            _running.reset(in);
            if (out) {
                if (out->isRunning()) out->onExit();
                out->cleanup();  // released with the transition below
            }
            // The transition itself: exit without touching the incoming scene.
            t->Scene::onExit();
            t->Scene::cleanup();
            // Let go before the sounds are checked, so that an outgoing scene held only by the
            // transition is gone by then.
            done = nullptr;
            releaseOldSounds();
            in->onEnterTransitionDidFinish();
        }
        // Moved on here, a scene requested during the transition is entered further down in this
        // same call.
        if (_queued) _next = std::move(_queued);
    }
    if (!_next) return;
    RefPtr<Scene> old = std::move(_running);
    // _running changes before the old scene exits, so getRunningScene already gives the new scene
    // inside the old one's onExit.
    _running = std::move(_next);
    Scene* next = _running.get();
    if (auto* audio = SimpleAudio::peekInstance()) audio->beginScene();
    if (auto* t = dynamic_cast<TransitionScene*>(next)) {
        t->begin(old.get());
        old = nullptr;  // the transition holds it now
        if (_sceneEntered) _sceneEntered(t->getInScene());
        t->onEnter();
        t->onEnterTransitionDidFinish();
    } else {
        if (old) {
            // Without a transition the two scenes never overlap: the old one has exited and been
            // cleaned before the new one enters.
            old->onExitTransitionDidStart();
            retireScene(std::move(old));
            releaseOldSounds();
        }
        enterScene(next, _sceneEntered);
        next->onEnterTransitionDidFinish();
    }
}

void Director::mainLoop(float dt) {
    noteMainThread();
    PB_ASSERT_MAIN_THREAD("Director::mainLoop");
    // While stopped, neither time nor the frame count advances, and queued input and pending scene
    // changes stay as they are.
    if (!_animating) return;
    ++_frames;
    _dt = dt;
    // Multiplying avoids the rounding error that adding up steps would gather: 600 frames at 1/60
    // give 10 seconds. All frames so far are counted at the current interval, so changing it
    // partway shifts the total.
    if (_fixedStep)
        _totalTime = static_cast<double>(_frames) * _interval;
    else
        _totalTime += dt;

    _actionManager->beginFrame();
    _scheduler->beginFrame();

    dispatchInput();
    TaskQueue::getInstance()->runPending();
    _scheduler->update(dt);
    if (_running) {
        // Both scenes of a transition keep their physics moving, since the transition is the
        // running scene and holds them.
        if (auto* t = dynamic_cast<TransitionScene*>(_running.get())) {
            if (t->getOutScene()) t->getOutScene()->stepPhysics(dt);
            t->getInScene()->stepPhysics(dt);
        } else {
            _running->stepPhysics(dt);
        }
    }
    applyPendingScene();
    // Sounds that ended this frame end now, and the music's ducking follows the voice.
    if (auto* audio = SimpleAudio::peekInstance()) audio->update();
    // What the last scene held and this frame did not load again goes now.
    TextureCache::getInstance()->endFrame();

    if (!_drawOnDemand || _drawRequested) {
        // Cleared before drawing, so a request made while drawing counts for the next frame.
        _drawRequested = false;
        drawScene();
    }
    // The list is taken out first, so a callback that adds another one puts it in the next frame's
    // list instead of changing the one being walked.
    auto after = std::move(_afterDraw);
    _afterDraw.clear();
    for (auto& cb : after) cb();

    // Last in the frame, so objects autoreleased during it stay usable up to here.
    PoolManager::getInstance()->currentPool()->clear();
}

void Director::queueTouch(TouchPhase phase, int id, const Vec2& p) {
    // The braces zero the fields that this kind of input does not set.
    QueuedInput q{};
    q.kind = QueuedInput::Touch;
    q.phase = phase;
    q.id = id;
    q.point = p;
    _input.push_back(q);
}

void Director::queueKey(KeyCode key, bool pressed) {
    QueuedInput q{};
    q.kind = QueuedInput::Key;
    q.key = key;
    q.pressed = pressed;
    _input.push_back(q);
}

void Director::queueAcceleration(float x, float y, float z) {
    QueuedInput q{};
    q.kind = QueuedInput::Accel;
    q.ax = x;
    q.ay = y;
    q.az = z;
    _input.push_back(q);
}

}  // namespace pb
