// The launch chain through the real director: a first scene waits 0.4 s and
// fades (0.5 s) to a second, whose layout node waits 5.0 s from the start of
// the fade-in, then the layer waits 1.0 s and fades to a third. The third must
// start on the frame of 6.4 s, not one later.
#include "engine/actions/Actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transition.h"

using namespace pb;

namespace {

std::vector<std::string>* g_log = nullptr;

void note(const std::string& what) {
    g_log->push_back(what + "@" + std::to_string(Director::getInstance()->getTotalFrames()));
}

struct LoggedScene : Scene {
    std::string id;
    void onEnter() override {
        Scene::onEnter();
        note(id + ":enter");
    }
    void onEnterTransitionDidFinish() override {
        Scene::onEnterTransitionDidFinish();
        note(id + ":finish");
    }
};

Scene* makeThird() {
    auto* s = createObject<LoggedScene>();
    s->id = "third";
    return s;
}

struct SecondLayer : Layer {
    bool nextRequested = false;
    bool init() override {
        if (!Layer::init()) return false;
        Node* layoutRoot = Node::create();
        addChild(layoutRoot);
        // Built before the scene runs: the wait starts when the scene is entered.
        layoutRoot->runAction(Sequence::create(DelayTime::create(5.0), CallFunc::create([this] { loadNext(); }), nullptr));
        return true;
    }
    void loadNext() {
        if (nextRequested) return;
        nextRequested = true;
        note("loadNext");
        runAction(Sequence::create(DelayTime::create(1.0), CallFunc::create([] {
                                       Director::getInstance()->replaceScene(TransitionFade::create(0.5, makeThird()));
                                   }),
                                   nullptr));
    }
};

struct SecondScene : LoggedScene {};

Scene* makeSecond() {
    auto* s = createObject<SecondScene>();
    s->id = "second";
    s->addChild(createObject<SecondLayer>());
    return s;
}

struct FirstScene : LoggedScene {
    void onEnterTransitionDidFinish() override {
        LoggedScene::onEnterTransitionDidFinish();
        runAction(Sequence::create(DelayTime::create(0.4), CallFunc::create([] {
                                       Director::getInstance()->replaceScene(TransitionFade::create(0.5, makeSecond()));
                                   }),
                                   nullptr));
    }
};

TEST(LaunchTimeline, ThirdSceneStartsOnTheFrameOfSixPointFour) {
    std::vector<std::string> log;
    g_log = &log;
    Director* d = Director::getInstance();
    d->setAnimationInterval(1.0 / 30);
    d->setFixedStep(true);
    auto* first = createObject<FirstScene>();
    first->id = "first";
    d->runWithScene(first);
    for (int i = 0; i < 30 * 8; ++i) d->mainLoop(1.0f / 30);
    EXPECT_EQ(log, (std::vector<std::string>{"first:enter@0", "first:finish@0", "second:enter@12", "second:finish@27",
                                             "loadNext@162", "third:enter@192", "third:finish@207"}));
    Director::destroyInstance();
    g_log = nullptr;
}

}  // namespace
