/*
 * Puts a modal check over the running scene and runs a stored callback once three number buttons
 * are tapped in the right order. ask refuses while g_current is set; otherwise it creates the
 * layer, whose init loads the layout, draws the numbers and registers touch and key listeners at a
 * fixed priority. Touches and the back key then lead to finish, which ends the check once,
 * unregisters the listeners, removes the layer and, after a pass only, calls the callback. The
 * listeners do not go with the node, so finish, onExit and the destructor each drop them.
 */
#include "game/ads/GrownUpsGate.h"

#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/events/Event.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/layout/Timeline.h"
#include "engine/platform/trace/Trace.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Transition.h"

namespace {
GrownUpsGate* g_current = nullptr;
pb::EventDispatcher* dispatcher() { return pb::Director::getInstance()->getEventDispatcher(); }
bool isBack(pb::KeyCode k) { return k == pb::KeyCode::Back || k == pb::KeyCode::Escape || k == pb::KeyCode::Backspace; }
// Before every other listener: the check is modal.
constexpr int kPriority = -100;
}  // namespace

GrownUpsGate* GrownUpsGate::current() { return g_current; }

bool GrownUpsGate::ask(std::function<void()> onPass) {
    if (g_current) return false;  // a second tap while the check is up
    pb::Scene* scene = pb::Director::getInstance()->getRunningScene();
    // While scenes change, the running scene is the transition itself; the check is attached to
    // the incoming scene, which is still there when the transition ends.
    if (auto* t = dynamic_cast<pb::TransitionScene*>(scene)) scene = t->getInScene();
    if (!scene) return false;
    auto* gate = pb::createObject<GrownUpsGate>(std::move(onPass));
    if (!gate) return false;
    scene->addChild(gate, 1000);
    return true;
}

bool GrownUpsGate::init(std::function<void()> pass) {
    if (!pb::Layer::init()) return false;
    root = pb::LayoutLoader::createNode(kFile);
    if (!root) {
        pb::log("grown-ups gate: %s missing, the link stays closed", kFile);
        return false;
    }
    onPass = std::move(pass);
    root->setGlobalZOrder(40);
    addChild(root);
    gate = root->getChildByName("gate");
    timeline = pb::LayoutLoader::createTimeline(kFile);
    if (timeline) {
        root->runAction(timeline);
        timeline->play("gateIn", false);
    }
    // Three different numbers, written as words.
    int pool[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A partial shuffle: each turn swaps a number from the untouched tail into place i, so no
    // number comes twice. With i = 0 and a remainder of 4, j is 4, the 5 moves to the front and
    // becomes answer[0], and the 1 waits in the tail.
    for (int i = 0; i < kWords; ++i) {
        int j = i + static_cast<int>(lrand48() % (9 - i));
        std::swap(pool[i], pool[j]);
        answer[i] = pool[i];
        if (auto* word = dynamic_cast<pb::Sprite*>(gate ? gate->getChildByName("word" + std::to_string(i)) : nullptr))
            word->setTexture("gate/word" + std::to_string(answer[i]) + ".png");
    }

    touchListener.reset(pb::EventListenerTouchOneByOne::create());
    touchListener->setSwallowTouches(true);
    // The callbacks hold the layer weakly, so one that runs after the layer is gone does nothing
    // to it.
    pb::WeakPtr<GrownUpsGate> self(this);
    touchListener->onTouchBegan = [self](pb::Touch* t, pb::Event*) {
        if (auto* me = self.get()) {
            if (t) me->onTouchBegan(t->getLocation());
        }
        return true;  // every touch is the check's while it is up
    };
    dispatcher()->addEventListenerWithFixedPriority(touchListener.get(), kPriority);

    keyListener.reset(pb::EventListenerKeyboard::create());
    keyListener->onKeyPressed = [](pb::KeyCode k, pb::Event* e) {
        if (isBack(k) && e) e->stopPropagation();
    };
    keyListener->onKeyReleased = [self](pb::KeyCode k, pb::Event* e) {
        if (!isBack(k)) return;
        if (e) e->stopPropagation();
        if (auto* me = self.get()) me->finish("closed");
    };
    dispatcher()->addEventListenerWithFixedPriority(keyListener.get(), kPriority);

    g_current = this;
    pb::Trace::event("gate").str("result", "shown").emit();
    return true;
}

GrownUpsGate::~GrownUpsGate() {
    dropListeners();
    if (g_current == this) g_current = nullptr;
}

void GrownUpsGate::onExit() {
    dropListeners();
    if (g_current == this) g_current = nullptr;
    pb::Layer::onExit();
}

void GrownUpsGate::dropListeners() {
    auto drop = [](auto& listener) {
        // A dropped listener is null, so a second call from onExit or the destructor does nothing.
        if (!listener) return;
        dispatcher()->removeEventListener(listener.get());
        listener = nullptr;
    };
    drop(touchListener);
    drop(keyListener);
}

bool GrownUpsGate::onTouchBegan(const pb::Vec2& glPoint) {
    if (finished || !gate) return false;
    pb::Vec2 p = gate->convertToNodeSpace(glPoint);
    auto hit = [&](const std::string& name) {
        pb::Node* n = gate->getChildByName(name);
        return n && n->isVisible() && n->getBoundingBox().containsPoint(p);
    };
    if (hit("gateClose")) {
        finish("closed");
        return true;
    }
    for (int d = 1; d <= 9; ++d) {
        if (!hit("digit" + std::to_string(d))) continue;
        // With answer {5, 2, 9} and progress 1, a tap on 2 shows done1 and a later 9 brings
        // progress to 3, which passes; a 9 tapped now fails at once.
        if (d != answer[progress]) {
            finish("failed");
            return true;
        }
        if (pb::Node* tick = gate->getChildByName("done" + std::to_string(progress))) tick->setVisible(true);
        if (++progress == kWords) finish("passed");
        return true;
    }
    return false;  // the board or the shade: nothing
}

void GrownUpsGate::finish(const char* result) {
    if (finished) return;
    finished = true;
    pb::Trace::event("gate").str("result", result).emit();
    dropListeners();
    if (g_current == this) g_current = nullptr;
    // The callback is moved out before the layer is removed and runs last, when g_current is null,
    // so it may ask for another check.
    auto pass = std::string(result) == "passed" ? std::move(onPass) : std::function<void()>();
    pb::RefPtr<GrownUpsGate> self(this);  // removing it may drop the last reference
    removeFromParentAndCleanup(true);
    if (pass) pass();
}
