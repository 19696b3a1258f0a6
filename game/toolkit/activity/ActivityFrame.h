#pragma once
// The frame every activity scene repeats, as pieces the activity calls.
// There is no activity base class: an activity derives from loadAd, keeps one
// `activity::Frame frame;` member and calls these pieces from its own hooks.
//
// Typical activity (see tests/game/frame_*.cpp for a complete minimal one):
//
//   bool MyActivity::init(pb::PhysicsWorld* world) {
//       if (!loadAd::init()) return false;
//       frame.begin(this, 4);                 // empties the texture cache
//       /* clear flags, set constant tables */
//       frame.setPhyWorld(world);
//       frame.registerListeners(activity::bindTouch(this));
//       frame.addSoundButton({900, 440});
//       frame.createParticles();
//       layoutRoot = frame.loadLayout("pizza.csb", &layoutTimeline);
//       frame.findButtons(layoutRoot);        // children "home" and "next"
//       frame.createCamera(activity::CameraKind::HiddenSprite);
//       frame.createHints(/*indicator*/ true);
//       return true;
//   }
//   void MyActivity::onEnter() { frame.enter(layoutRoot); loadAd::onEnter(); }
//   void MyActivity::onEnterTransitionDidFinish() {
//       loadAd::onEnterTransitionDidFinish();
//       frame.introduction({ wait(3), sound("sounds/x/start.mp3"),
//                            play(layoutTimeline, "comeIn"), wait(1.2f),
//                            play(layoutTimeline, "itemAni", true), ready(itemReady) });
//   }
//   bool MyActivity::onTouchBegan(pb::Touch* t, pb::Event*) {
//       pb::Vec2 p;
//       switch (frame.touchBegan(t, p)) {
//           case activity::Head::Refused: return false;
//           case activity::Head::Left:    return true;
//           case activity::Head::Continue: break;
//       }
//       // Each control through the frame: one control a touch, none while a
//       // busy action runs, none under the reward popup or the exit panel.
//       if (frame.take(itemReady, inBox(item, p))) {          // fires once
//           frame.runBusy({play(layoutTimeline, "itemGo"), wait(1), ready(nextReady)});
//       }
//       if (frame.choose(gridOpen, inBox(choice, p))) { ... }  // may repeat
//       if (frame.choose(piece.ready, inBox(piece.item, p)) && piece.pick(true)) return true;
//       return true;
//   }
//   // On release: frame.released(piece, hint): the hint plays only if the
//   // piece has not been picked up or placed again meanwhile.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/RefPtr.h"
#include "engine/scene/Scene.h"

namespace pb {
class Node;
class Sprite;
class ParticleSystem;
class Timeline;
class PhysicsWorld;
class Touch;
class Event;
class FiniteTimeAction;
}  // namespace pb

class loadAd;
class LevelUp;

namespace activity {

// One entry of a step table: either a wait or an instant call. Tables are
// turned into one engine sequence of delays and calls run on a node, so a
// pending table dies with its scene.
struct Step {
    float delay = 0;              // > 0: a wait of that many seconds
    std::function<void()> call;   // otherwise: done at once
};

// How the home and next controls exist.
enum class Buttons {
    FromLayout,  // children "home" and "next" of the layout (findButtons)
    Sprites,     // sprites "home.png" / "next.png" made here, placed on enter
};

// How the capture button exists.
enum class CameraKind {
    None,          // no camera (camera stays null)
    HiddenSprite,  // "camera.png" + "frame.png" at (1, 1), z 4, hidden
    CaptureButton, // "capture.png" + "frame.png", placed on enter at cameraPos
};

// Result of the common head of touch-began.
enum class Head {
    Refused,   // gate closed or touch blocked: return false
    Left,      // home or next started a scene change: return true, do nothing more
    Continue,  // run the activity's own steps on the converted point
};

// Handlers the frame registers on the activity layer (scene-graph priority).
struct Handlers {
    std::function<bool(pb::Touch*, pb::Event*)> began;
    std::function<void(pb::Touch*, pb::Event*)> moved;
    std::function<void(pb::Touch*, pb::Event*)> ended;
    std::function<void(pb::Touch*, pb::Event*)> cancelled;  // empty: same as ended
};

// Binds an activity's onTouchBegan/Moved/Ended; cancelled calls onTouchEnded.
template <class A>
Handlers bindTouch(A* a) {
    Handlers h;
    h.began = [a](pb::Touch* t, pb::Event* e) { return a->onTouchBegan(t, e); };
    h.moved = [a](pb::Touch* t, pb::Event* e) { a->onTouchMoved(t, e); };
    h.ended = [a](pb::Touch* t, pb::Event* e) { a->onTouchEnded(t, e); };
    h.cancelled = h.ended;
    return h;
}

// createScene(): a scene with a physics world holding A::create(world).
template <class A>
pb::Scene* createPhysicsScene() {
    pb::Scene* scene = pb::Scene::createWithPhysics();
    if (!scene) return nullptr;
    auto* layer = A::create(scene->getPhysicsWorld());
    if (!layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

// A draggable item: flags, home point, and the drop tests.
struct Drag {
    pb::Node* item = nullptr;
    pb::Vec2 home;
    bool ready = false;     // may be picked up
    bool dragging = false;  // being dragged
    // Bumped by every pick-up and drop: a hint meant for an earlier turn of
    // the item (the one after a release) never plays on a held or placed item.
    unsigned turn = 0;

    // Picks the item up when it is ready and p lies in its box; a move home
    // still running stops (it would pull the item away from the finger).
    bool pick(const pb::Vec2& p);
    // The same with the activity's own hit test (a shelf spot, a bigger box).
    bool pick(bool hit);
    // Back to `home` in that time, as a move that pick() stops.
    void moveHome(float seconds);
    static constexpr int kHomeMoveTag = 0x2d01;
    // The point lies inside the target's box.
    static bool pointIn(pb::Node* target, const pb::Vec2& p);
    // The item's box intersects the target's box.
    bool boxHits(pb::Node* target) const;
};

// Counts move events of a rubbing tool over its target.
struct Rub {
    int count = 0;
    int threshold = 0;
    // Adds one event; true exactly when the count reaches the threshold.
    bool add() { return ++count == threshold; }
    void reset() { count = 0; }
    bool done() const { return threshold > 0 && count >= threshold; }
};

// Layout of the frame's controls that differ per activity.
struct Config {
    Buttons buttons = Buttons::FromLayout;
    pb::Vec2 homePos{-1, -1};     // applied on enter when >= 0 (both forms)
    pb::Vec2 nextPos{-1, -1};     // idem; the last activity has no next button
    pb::Vec2 cameraPos{-1, -1};   // CaptureButton form
    int layoutZ = 0;
    int indicationZ = 1;
    bool hasNext = true;
    // Shows the photo frame ("frame.png"): decoded from the start of the build.
    bool photoFrame = true;
};

class Frame {
public:
    Frame() = default;
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // ---- members shared by the activities (node tree owns them) ----------
    loadAd* layer = nullptr;
    int number = 0;
    Config config;
    pb::PhysicsWorld* physicsWorld = nullptr;
    pb::Node* exitMenuLayer = nullptr;
    pb::Node* homeButton = nullptr;
    pb::Node* nextButton = nullptr;
    pb::Sprite* camera = nullptr;
    pb::Sprite* photoFrame = nullptr;
    pb::Sprite* hand = nullptr;
    pb::Sprite* arrow = nullptr;
    pb::Node* indicationNode = nullptr;
    pb::Timeline* indicationTimeline = nullptr;
    pb::Node* layoutRoot = nullptr;  // set by loadLayout or enter
    pb::ParticleSystem* burst = nullptr;
    pb::ParticleSystem* touchSpark = nullptr;
    pb::ParticleSystem* moveSpark = nullptr;
    pb::ParticleSystem* arriveSpark = nullptr;
    pb::ParticleSystem* clickSpark = nullptr;
    pb::Sprite* preview = nullptr;   // the last flying capture preview
    LevelUp* reward = nullptr;       // the reward popup once opened
    bool touchBlocked = false;
    // Scene of the next button; empty: the registered activity number + 1.
    std::function<pb::Scene*()> nextScene;

    // ---- initialiser pieces, in the order the initialiser calls them -----
    // Stores the layer and number, empties the texture cache.
    void begin(loadAd* activityLayer, int activityNumber, const Config& cfg = {});
    // Static edge box the size of the visible screen, border 3, on a node at
    // half the visible size, added to the layer.
    void setPhyWorld(pb::PhysicsWorld* world);
    // Contact listener with empty handlers, accelerometer on with an empty
    // handler, one-by-one swallowing touch listener bound to the handlers.
    void registerListeners(const Handlers& h);
    // Music::addSoundButton on the layer.
    void addSoundButton(const pb::Vec2& pos);
    // burst ("particles/explosion.plist"), touchSpark ("particles/tinyExp.plist");
    // optionally moveSpark/arriveSpark (updateTexture) and clickSpark.
    void createParticles(bool withApplySparks = false, bool withClick = false);
    // Layout root + its own timeline run on it. Remembers the root.
    [[nodiscard]] pb::Node* loadLayout(const std::string& file, pb::Timeline** timeline);
    // Timeline of `file` run on `node` (characters, curtains...). Null node: null.
    pb::Timeline* attachTimeline(pb::Node* node, const std::string& file);
    // The kitchen activities' players (pizza, ice cream): root's children
    // "girl1", "girl2", "boy" with the pizza rigs, "car" and "curtains1", each
    // running its own timeline.
    struct KitchenCast {
        pb::Node *girl1 = nullptr, *girl2 = nullptr, *boy = nullptr, *car = nullptr, *curtains = nullptr;
        pb::Timeline *girl1Timeline = nullptr, *girl2Timeline = nullptr, *boyTimeline = nullptr,
                     *carTimeline = nullptr, *curtainsTimeline = nullptr;
    };
    KitchenCast attachKitchenCast(pb::Node* root);
    // Buttons::FromLayout: children "home" and "next" of root.
    // Buttons::Sprites: sprites "home.png" and "next.png" (placed on enter).
    void findButtons(pb::Node* root);
    void createButtonSprites();
    void createCamera(CameraKind kind);
    // hand ("hand-XS.png"), arrow ("arrow.png"); indicator "indication.csb".
    void createHints(bool withIndicator);

    // ---- scene entered -------------------------------------------------
    // loadInterAd(layer, nullptr); layout root at config.layoutZ; indicator;
    // buttons and camera placed; burst z5, touchSpark z6 at (480,320) stopped;
    // hand bobbing, hidden, z7; exit menu global z 10, z 30.
    void enter(pb::Node* root = nullptr);

    // ---- entering transition finished -----------------------------------
    // Stops all effects, runs the table on the layer.
    void introduction(std::initializer_list<Step> steps);
    void introduction(const std::vector<Step>& steps);

    // ---- touches -------------------------------------------------------
    // Common head: gate (also closed while the exit panel is open),
    // conversion to layer space (into p), touchBlocked, home, next,
    // touchSpark, camera. After completion only the head answers.
    Head touchBegan(pb::Touch* touch, pb::Vec2& p);
    // The gate of the head: scene touch on and no panel open over the scene.
    bool touchOpen() const;
    // For an activity with its own head: the gate, and a new touch for the
    // step controls. False: refuse the touch.
    bool touchStarts();
    bool panelOpen() const;

    // ---- step controls ---------------------------------------------------
    // Every tap control of a step goes through these. One touch acts on one
    // control at most; a control answers only while its flag is set, no
    // action that must not be cut off is running (busy) and the touch came
    // through the head. take() clears the flag, so the step fires once;
    // choose() leaves it set (a choice the child may make again).
    bool take(bool& ready, bool hit);
    bool choose(const bool& open, bool hit);
    // The current touch has acted on a control.
    bool tapTaken() const { return taken; }
    // An action that a later tap must not cut off half-way: no control
    // answers for that long (home, next and the camera still do).
    void busyFor(float seconds);
    bool busy() const;
    // Seconds a named animation of the timeline lasts (60 frames a second).
    static float length(pb::Timeline* timeline, const std::string& animation);
    // Runs a table and stays busy for its whole length.
    void runBusy(const std::vector<Step>& steps, pb::Node* on = nullptr);
    // The capture runs until its preview has flown off (or it failed).
    bool capturing() const { return captureRunning; }
    // For an activity that takes its own capture: the same until onScreenShot.
    void captureStarted() { captureRunning = true; }
    void captureEnded() { captureRunning = false; }
    // touchSpark follows the finger. False while the exit panel is open: a
    // touch that began before it opened drives nothing under it (a held item
    // is let go, and goes home, when the finger lifts).
    bool touchMoved(const pb::Vec2& p);
    // touchSpark stops.
    void touchEnded();
    // Layer-space point of a touch.
    pb::Vec2 toLayer(pb::Touch* touch) const;

    // Drag pieces: follow the finger (touchSpark stops while dragging).
    void follow(Drag& d, const pb::Vec2& p);
    // A drop succeeded: flags cleared, hand hidden.
    void dropped(Drag& d);
    // Released off target: flag cleared, hand hidden, indicator frame 0,
    // back home in 0.2 s, hintAgain after 0.5 s. The step stays ready.
    void released(Drag& d, std::function<void()> hintAgain);
    // A hint for this turn of the item: it plays after `delay` only if the
    // item has not been picked up or placed since (and is still ready).
    void hintLater(Drag& d, float delay, std::function<void()> hint);

    // ---- hints ---------------------------------------------------------
    void showHand(const pb::Vec2& p);
    void hideHand();
    void showArrow(const pb::Vec2& p, float rotation = 0);
    void hideArrow();
    // Indicator placed and its animation looped.
    void indicate(const pb::Vec2& p, const std::string& animation);
    void indicatorRest();  // indicator timeline at frame 0, paused

    // ---- sound idioms ---------------------------------------------------
    void doneStep();          // burst restarted + "sounds/completion.mp3"
    void expressionSound();   // "sounds/expressions/" + rand % 9 + ".mp3"
    void click();             // "sounds/selection.mp3"

    // ---- leaving ---------------------------------------------------------
    void goHome();  // stores the number (or homeValue) under "HandPointerPosition"
    void goNext();
    int homeValue = -1;  // value stored by home; -1: the activity number

    // ---- capture -------------------------------------------------------
    // Hides the controls, shows photoFrame, "sounds/camera.mp3", asks the
    // engine for "GalleryImageName.png"; done(ok, path) runs after the frame
    // is drawn (empty: this->onScreenShot).
    void capture(std::function<void(bool, const std::string&)> done = {});
    // Touch back on, banner scale again; the controls come back; on success
    // a flying preview to (480, -130), and the camera answers again once it
    // has flown off (a photo never holds a preview).
    void onScreenShot(bool succeeded, const std::string& path);

    // ---- items from a grid -----------------------------------------------
    void updateTexture(int cheer, const std::string& image, pb::Sprite* source, pb::Sprite* target, int extra);

    // ---- completion ----------------------------------------------------
    // "sounds/star-particles-2.mp3"; LevelUp(nullptr, layer, number) at z 20;
    // beforeShow(popup) runs before it is added (the last activity calls
    // returncapture there); showLevel; home and next scaled to 0. Once per
    // visit: later calls return the open popup and do nothing.
    LevelUp* complete(std::function<void(LevelUp*)> beforeAdd = {});

    // ---- tables ----------------------------------------------------------
    // Runs a table as one sequence on `on` (the layer when null).
    void run(std::initializer_list<Step> steps, pb::Node* on = nullptr);
    void run(const std::vector<Step>& steps, pb::Node* on = nullptr);
    // The same, replacing the table of that tag still running on `on`: its
    // rest would cut the new one off half-way (a reaction, a readying).
    void runReplacing(int tag, const std::vector<Step>& steps, pb::Node* on = nullptr);

private:
    // Nodes made by the initialiser and added when the scene is entered.
    void hold(pb::Node* n);
    void addHeld(pb::Node* n, int z);
    std::vector<pb::RefPtr<pb::Node>> held;
    bool entered = false;
    bool taken = false;          // the current touch acted on a control
    double busyUntil = -1;       // director time
    bool captureRunning = false;
};

// ---- the sequence vocabulary ------------------------------------------
Step wait(float seconds);
Step call(std::function<void()> fn);
Step sound(const std::string& file, bool loop = false);
Step stopEffects();
// Named animation on a timeline, once or looped. The timeline pointer is read
// when the step runs, so tables may name members set later.
Step play(pb::Timeline* const& timeline, const std::string& name, bool loop = false);
// Timeline set to a frame and paused.
Step pauseAt(pb::Timeline* const& timeline, int frame);
// These steps keep a reference to the pointer they are given: a temporary
// (a call's result, a converted pointer) would dangle, so it does not compile.
Step play(pb::Timeline*&& timeline, const std::string& name, bool loop = false) = delete;
Step pauseAt(pb::Timeline*&& timeline, int frame) = delete;
Step done(Frame& f);              // a done step
Step expression(Frame& f);        // an expression sound
Step ready(bool& flag);           // set a ready flag
Step unready(bool& flag);
Step showHand(Frame& f, const pb::Vec2& p);
Step hideHand(Frame& f);
Step touchOff();                  // Animations::disableSceneTouch
Step touchOn();                   // Animations::enableSceneTouch
// Shown or hidden when the step runs; the node member is read then.
void setNodeVisible(pb::Node* node, bool visible);
template <class T>
Step show(T* const& node) {
    return call([&node] { setNodeVisible(node, true); });
}
template <class T>
Step hide(T* const& node) {
    return call([&node] { setNodeVisible(node, false); });
}
template <class T>
Step show(T*&& node) = delete;  // a temporary would dangle: pass the member itself
template <class T>
Step hide(T*&& node) = delete;
Step burstAgain(Frame& f);        // restart burst only
// Total of a table's waits.
float duration(const std::vector<Step>& steps);
Step completion(Frame& f);        // Frame::complete()

// Builds the engine sequence of a table (null for an empty table).
pb::FiniteTimeAction* sequence(const std::vector<Step>& steps);

}  // namespace activity
