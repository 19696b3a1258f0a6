// Director: frame loop, fixed-step time, scene replacement and the fade
// transition, and the old scene's decoded sounds let go when it goes.
#include "engine/scene/Director.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/TaskQueue.h"
#include "engine/platform/audio/SimpleAudio.h"
#include "engine/platform/audio/null/NullAudio.h"
#include "engine/platform/files/FileUtils.h"
#include "support/TestEnv.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transition.h"

using namespace pb;

namespace {

constexpr float kDt = 1.0f / 30;

struct Journal {
    std::vector<std::string> lines;
    void add(const std::string& s) {
        lines.push_back(s + "@" + std::to_string(Director::getInstance()->getTotalFrames()));
    }
};

struct HookScene : Scene {
    Journal* j = nullptr;
    std::string id;
    static HookScene* make(Journal* j, const std::string& id) {
        auto* s = createObject<HookScene>();
        s->j = j;
        s->id = id;
        return s;
    }
    void onEnter() override { Scene::onEnter(); j->add(id + ":enter"); }
    void onEnterTransitionDidFinish() override { Scene::onEnterTransitionDidFinish(); j->add(id + ":finish"); }
    void onExit() override { j->add(id + ":exit"); Scene::onExit(); }
    ~HookScene() override { j->add(id + ":dtor"); }
};

class DirectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        d = Director::getInstance();
        d->setAnimationInterval(1.0 / 30);
        d->setFixedStep(true);
    }
    void TearDown() override { Director::destroyInstance(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) d->mainLoop(kDt);
    }
    Director* d = nullptr;
    Journal j;  // outlives the director torn down in TearDown
};

TEST_F(DirectorTest, FixedStepTimeCountsFramesWithoutDrift) {
    d->runWithScene(Scene::create());
    frames(12);
    EXPECT_DOUBLE_EQ(d->getTotalTime(), 0.4);  // twelve steps are exactly 0.4 s
    frames(30 * 600 - 12);  // ten minutes
    EXPECT_NEAR(d->getTotalTime(), 600.0, 1e-9);
}

TEST_F(DirectorTest, FadeTransitionHookOrderAndTiming) {
    d->runWithScene(HookScene::make(&j, "A"));
    EXPECT_EQ(j.lines, (std::vector<std::string>{"A:enter@0", "A:finish@0"}));
    j.lines.clear();

    frames(3);
    d->replaceScene(TransitionFade::create(0.5, HookScene::make(&j, "B")));
    EXPECT_TRUE(j.lines.empty());  // takes effect within a frame, not at once
    frames(1);                      // frame 4: transition starts, B entered
    EXPECT_EQ(j.lines, (std::vector<std::string>{"B:enter@4"}));
    EXPECT_TRUE(d->isInTransition());
    auto* fade = dynamic_cast<TransitionFade*>(d->getRunningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_FALSE(fade->isShowingIncoming());

    frames(7);  // 7/15 of the way: still the old scene under a darkening veil
    EXPECT_FALSE(fade->isShowingIncoming());
    EXPECT_GT(fade->getVeilOpacity(), 200);
    frames(1);  // past half way: the new scene shows, veil lifting
    EXPECT_TRUE(fade->isShowingIncoming());

    frames(6);  // frame 18: 14 of 15 steps
    EXPECT_TRUE(d->isInTransition());
    j.lines.clear();
    frames(1);  // frame 19 = 4 + 15: 0.5 s after the start
    EXPECT_FALSE(d->isInTransition());
    EXPECT_EQ(j.lines, (std::vector<std::string>{"A:exit@19", "A:dtor@19", "B:finish@19"}));
}

TEST_F(DirectorTest, SceneChangeDuringTransitionWaitsForItsEnd) {
    d->runWithScene(HookScene::make(&j, "A"));
    d->replaceScene(TransitionFade::create(0.5, HookScene::make(&j, "B")));
    frames(5);
    d->replaceScene(HookScene::make(&j, "C"));
    frames(20);
    // B finishes its transition first, then C replaces it (same frame).
    std::vector<std::string> tail(j.lines.end() - 5, j.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"B:finish@16", "B:exit@16", "B:dtor@16", "C:enter@16", "C:finish@16"}));
}

TEST_F(DirectorTest, PostedTasksRunOnTheNextFrame) {
    d->runWithScene(Scene::create());
    int ran = 0;
    TaskQueue::getInstance()->post([&] {
        ++ran;
        TaskQueue::getInstance()->post([&] { ++ran; });  // waits a frame more
    });
    EXPECT_EQ(ran, 0);
    frames(1);
    EXPECT_EQ(ran, 1);
    frames(1);
    EXPECT_EQ(ran, 2);
}

TEST_F(DirectorTest, StoppedAnimationRunsNoFrames) {
    d->runWithScene(Scene::create());
    frames(2);
    d->stopAnimation();
    frames(10);
    EXPECT_EQ(d->getTotalFrames(), 2u);
    d->startAnimation();
    frames(1);
    EXPECT_EQ(d->getTotalFrames(), 3u);
}

TEST_F(DirectorTest, ScenesAreFreedAfterReplacement) {
    std::vector<WeakPtr<Node>> scenes, layers;
    d->runWithScene(Scene::create());
    for (int i = 0; i < 5; ++i) {
        Scene* s = Scene::create();
        Layer* l = Layer::create();
        s->addChild(l);
        scenes.emplace_back(s);
        layers.emplace_back(l);
        d->replaceScene(TransitionFade::create(0.5, s));
        frames(16);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(scenes[i].expired()) << i;
        EXPECT_TRUE(layers[i].expired()) << i;
    }
    EXPECT_EQ(scenes[4].get(), d->getRunningScene());
    Director::destroyInstance();
    PoolManager::getInstance()->currentPool()->clear();
    EXPECT_TRUE(scenes[4].expired());
    EXPECT_TRUE(layers[4].expired());
}

// Notes each time the director lets decoded sounds go: the frame, and what it keeps.
class ReleaseRecorder : public NullAudio {
public:
    using Log = std::vector<std::pair<unsigned, std::set<std::string>>>;
    explicit ReleaseRecorder(Log* log) : NullAudio(&SimpleAudio::now), _log(log) {}
    void releaseSounds(const std::set<std::string>& keep) override {
        _log->emplace_back(static_cast<unsigned>(Director::getInstance()->getTotalFrames()), keep);
    }

private:
    Log* _log;
};

class DirectorSoundTest : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        const std::string dir = tt::test::freshDir();
        FileUtils::getInstance()->setAssetRoot(dir);
        for (const char* f : {"old.wav", "new.wav"}) std::ofstream(dir + f) << "RIFF";
        SimpleAudio::registerBackend("recorder", [this] { return std::make_unique<ReleaseRecorder>(&log); });
        audio = SimpleAudio::getInstance();
        ASSERT_TRUE(audio->useBackend("recorder"));
    }
    void TearDown() override {
        SimpleAudio::destroyInstance();
        FileUtils::destroyInstance();
        DirectorTest::TearDown();
    }
    static std::string path(const char* f) { return FileUtils::getInstance()->fullPathForFilename(f); }
    ReleaseRecorder::Log log;
    SimpleAudio* audio = nullptr;
};

TEST_F(DirectorSoundTest, TheOldScenesSoundsGoWithItAndTheNewScenesStay) {
    d->runWithScene(HookScene::make(&j, "A"));
    audio->playEffect("old.wav");
    frames(3);
    d->replaceScene(TransitionFade::create(0.5, HookScene::make(&j, "B")));
    frames(1);  // frame 4: B entered
    audio->playEffect("new.wav");  // B's, during the fade
    frames(14);
    EXPECT_TRUE(log.empty()) << "the old scene still shows under the fade";
    frames(1);  // frame 19: A is gone
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].first, 19u);
    EXPECT_EQ(log[0].second, std::set<std::string>{path("new.wav")});

    // Without a fade the old scene goes at once. A sound played while the next
    // scene was being made, before it was entered, stays only while it sounds
    // (which the backend checks).
    d->replaceScene(HookScene::make(&j, "C"));
    audio->playEffect("old.wav");
    frames(1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].first, 20u);
    EXPECT_TRUE(log[1].second.empty());
}

}  // namespace
