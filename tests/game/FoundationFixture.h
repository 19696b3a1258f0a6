/*
 * Runs game code against replaced platform edges and lets a test look at what came out. SetUp
 * resets shared singletons, installs callbacks that capture the fixture, and starts an empty
 * scene. Tests then advance time with step or runTo, while messages to Java and opened URLs arrive
 * through the callbacks in two lists guarded by one mutex; the query methods work on copies taken
 * under that lock. runTo allows a microsecond of slack so that rounding does not cost an extra
 * frame. TearDown must drop the callbacks before the fixture dies, since they hold its address.
 */
#pragma once
// Logic-only game fixture: a fresh writable directory and store, the trace in
// that directory, the simulated clock (fixed 1/30 s step), a null GL view of
// a chosen frame size, and the Java side replaced by an in-process peer that
// records what the game sends.
#include <jansson.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/TaskQueue.h"
#include "engine/platform/audio/SimpleAudio.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/platform/jni/JniHelper.h"
#include "engine/platform/openurl/OpenURL.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/platform/trace/Trace.h"
#include "engine/renderer/GLView.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "game/ads/NDKHelper.h"
#include "game/ads/loadAd.h"
#include "game/ads/Promotion.h"
#include "game/app/GameConfig.h"
#include "game/app/StoredSettings.h"
#include "game/toolkit/PixelCollision.h"
#include "support/TestEnv.h"

namespace tt::test {

// One message the game sent to Java, with the simulated time it left.
struct Sent {
    double t;
    // Empty when the text is not valid JSON or has no string under calling_method_name.
    std::string name;
    std::string json;
};

class GameFixture : public ::testing::Test {
protected:
    virtual pb::Size frameSize() const { return pb::Size(960, 640); }

    void SetUp() override {
        dir = freshDir();
        pb::Director::destroyInstance();
        pb::TaskQueue::getInstance()->clear();
        NDKHelper::DropWaitingMessages();
        loadAd::resetInterstitialSpacing();
        auto* fu = pb::FileUtils::getInstance();
        fu->setAssetRoot(assetsDir());
        fu->setSearchPaths({});
        fu->setWritablePath(dir);
        pb::KeyValueStore::getInstance()->setPath(dir);
        // A failed ASSERT ends SetUp and skips the test body, but TearDown still runs, which is
        // why it checks view for null.
        ASSERT_TRUE(pb::SimpleAudio::getInstance()->useBackend("null"));
        ASSERT_TRUE(pb::Trace::open(dir + "trace.jsonl"));
        pb::Trace::setClock([] { return pb::Director::getInstance()->getTotalTime(); });
        pb::OpenURL::setHandOffToDesktop(false);
        pb::OpenURL::setHandler([this](const std::string& url) {
            std::lock_guard<std::mutex> lock(mutex);
            opened.push_back(url);
        });
        // The mutex is not recursive, so nothing called in here may use sentMessages or another
        // locking reader; nameOf takes no lock.
        pb::JniHelper::setPeer([this](const std::string&, const std::string&, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            sent.push_back({pb::Director::getInstance()->getTotalTime(), nameOf(text), text});
        });
        GameConfig::setPromotionHost("");
        GameConfig::setQuitHandler([this](int status) { quitStatus = status; });

        view = pb::GLView::createNull(frameSize());
        // Our own reference, given back at the end of TearDown, keeps view valid after the
        // director is destroyed.
        view->retain();
        view->setDesignResolutionSize(960, 640, pb::ResolutionPolicy::EXACT_FIT);
        auto* d = director();
        d->setOpenGLView(view);
        d->setFixedStep(true);
        d->setAnimationInterval(1.0 / 30);
        scene = pb::Scene::create();
        d->runWithScene(scene);
        // One frame has already run when a test body starts; allow for it when comparing times.
        step(1);
    }

    void TearDown() override {
        // Only these groups are removed, so a test that registers selectors of its own should put
        // them in one of them.
        for (const char* g : {"AdSelectors", "bannerSel", "test"}) NDKHelper::RemoveSelectorsInGroup(g);
        pb::Director::destroyInstance();
        pb::TaskQueue::getInstance()->clear();
        Promotion::destroyInstance();
        PixelCollision::destroyInstance();
        pb::JniHelper::setPeer(nullptr);
        pb::OpenURL::setHandler(nullptr);
        GameConfig::setQuitHandler(nullptr);
        GameConfig::setPromotionHost("");
        pb::Trace::close();
        if (view) view->release();
    }

    static pb::Director* director() { return pb::Director::getInstance(); }
    static pb::KeyValueStore* store() { return pb::KeyValueStore::getInstance(); }

    void step(int frames) {
        for (int i = 0; i < frames; ++i) director()->mainLoop(1.0f / 30);
    }
    // Steps until simulated time reaches t seconds.
    void runTo(double t) {
        while (director()->getTotalTime() + 1e-6 < t) director()->mainLoop(1.0f / 30);
    }

    static std::string nameOf(const std::string& text) {
        json_error_t err;
        json_t* j = json_loads(text.c_str(), 0, &err);
        std::string out;
        if (j) {
            // json_object_get lends its result and s points into j, so the text has to be copied
            // into out before json_decref.
            const char* s = json_string_value(json_object_get(j, "calling_method_name"));
            out = s ? s : "";
            json_decref(j);
        }
        return out;
    }
    std::vector<Sent> sentMessages() {
        std::lock_guard<std::mutex> lock(mutex);
        return sent;
    }
    std::vector<std::string> sentNames() {
        std::vector<std::string> out;
        for (auto& s : sentMessages()) out.push_back(s.name);
        return out;
    }
    // Time the first message of that name left, or -1.
    double timeOf(const std::string& name) {
        for (auto& s : sentMessages())
            if (s.name == name) return s.t;
        return -1;
    }
    int countOf(const std::string& name) {
        int n = 0;
        for (auto& s : sentMessages()) n += s.name == name;
        return n;
    }
    // Empties sent but not opened; countOf and timeOf then see just the later messages.
    void clearSent() {
        std::lock_guard<std::mutex> lock(mutex);
        sent.clear();
    }
    std::vector<std::string> openedUrls() {
        std::lock_guard<std::mutex> lock(mutex);
        return opened;
    }
    // A message from Java, as the JNI entry receives it.
    void fromJava(const std::string& text) { NDKHelper::ReceiveMessageText(text); }

    std::string dir;
    pb::GLView* view = nullptr;
    // Not retained here, so don't rely on it after running another scene.
    pb::Scene* scene = nullptr;
    std::mutex mutex;
    std::vector<Sent> sent;
    std::vector<std::string> opened;
    // Stays -1 until the quit handler runs; unlike sent and opened, it is written without the
    // mutex.
    int quitStatus = -1;
};

}  // namespace tt::test
