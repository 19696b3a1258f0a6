#pragma once
// Shared fixture: a director on the fixed 1/30 s step with no view (design
// space 960 × 640), a running scene, and helpers that queue input in window
// coordinates the way the host does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/events/Event.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

namespace pb::test {

constexpr float kDt = 1.0f / 30;

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        d = Director::getInstance();
        d->setAnimationInterval(1.0 / 30);
        d->setFixedStep(true);
        dispatcher = d->getEventDispatcher();
        scene = Scene::create();
        d->runWithScene(scene);
    }
    void TearDown() override { Director::destroyInstance(); }

    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) d->mainLoop(kDt);
    }
    // Design point -> window point (top-left origin) for the host queue.
    static Vec2 win(float x, float y) { return Vec2(x, 640 - y); }
    void touch(TouchPhase ph, float x, float y, int id = 1) { d->queueTouch(ph, id, win(x, y)); }
    void tap(float x, float y, int id = 1) {
        touch(TouchPhase::Began, x, y, id);
        touch(TouchPhase::Ended, x, y, id);
        frames();
    }

    // A node covering rect (in its parent's space) under parent at local z.
    static Node* box(Node* parent, const Rect& r, int z = 0) {
        Node* n = Node::create();
        n->setAnchorPoint(Vec2(0, 0));
        n->setPosition(r.origin);
        n->setContentSize(r.size);
        parent->addChild(n, z);
        return n;
    }

    // A touch listener on node that logs "name:phase" and claims when
    // `claim` says so.
    EventListenerTouchOneByOne* logTouches(Node* node, const std::string& name, bool claim, bool swallow) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        l->onTouchBegan = [this, name, claim](Touch*, Event*) {
            log.push_back(name + ":began");
            return claim;
        };
        l->onTouchMoved = [this, name](Touch*, Event*) { log.push_back(name + ":moved"); };
        l->onTouchEnded = [this, name](Touch*, Event*) { log.push_back(name + ":ended"); };
        l->onTouchCancelled = [this, name](Touch*, Event*) { log.push_back(name + ":cancelled"); };
        if (node)
            dispatcher->addEventListenerWithSceneGraphPriority(l, node);
        return l;
    }

    Director* d = nullptr;
    EventDispatcher* dispatcher = nullptr;
    Scene* scene = nullptr;
    std::vector<std::string> log;
};

}  // namespace pb::test
