#pragma once
// Fixture for action and scheduler tests: a running root node and a frame
// step that does what the director's loop does for logic (begin the frame,
// run the scheduler, which ends with the action manager, drain the pool).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/base/Ref.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"

namespace tt::test {

constexpr float kDt = 1.0f / 30;

class ActionsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        director = pb::Director::getInstance();
        am = director->getActionManager();
        sched = director->getScheduler();
        root = pb::Node::create();
        root->retain();
        root->onEnter();
        drain();
        baseline = pb::Ref::liveCount();
    }
    void TearDown() override {
        root->onExit();
        root->cleanup();
        root->release();
        drain();
        pb::Director::destroyInstance();
    }

    static void drain() { pb::PoolManager::getInstance()->currentPool()->clear(); }

    // A running child of the root.
    pb::Node* node() {
        auto* n = pb::Node::create();
        root->addChild(n);
        return n;
    }

    // One frame; `beforePass` runs where input and posted tasks would.
    void frame(const std::function<void()>& beforePass = nullptr) {
        ++frameNo;
        am->beginFrame();
        sched->beginFrame();
        if (beforePass) beforePass();
        sched->update(kDt);
        drain();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void framesUntil(int last) {
        while (frameNo < last) frame();
    }

    // Records "name@frame" when called.
    pb::CallFunc* mark(const std::string& name) {
        return pb::CallFunc::create([this, name] { log.push_back(name + "@" + std::to_string(frameNo)); });
    }

    pb::Director* director = nullptr;
    pb::ActionManager* am = nullptr;
    pb::Scheduler* sched = nullptr;
    pb::Node* root = nullptr;
    long baseline = 0;
    int frameNo = 0;
    std::vector<std::string> log;
};

}  // namespace tt::test
