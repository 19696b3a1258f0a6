// Test-only native side of the bridge harness: drives the engine's main loop
// from Java and reports what the game side saw. Built into one test library
// with the game and the JNI entries (the shipped library exports only those),
// so it shares their director, store and selector table.
#include <fcntl.h>
#include <jansson.h>
#include <jni.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Value.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/platform/jni/JniHelper.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/renderer/GLView.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/ads/NDKHelper.h"
#include "game/app/StoredSettings.h"

using pb::JniHelper;

namespace {

// Set by setUp to its calling thread; note() compares against it to tell where a message arrived.
std::thread::id g_main;
// Guards g_calls, as messages may be noted on one thread while Java takes them on another.
std::mutex g_mutex;
std::vector<std::string> g_calls;  // "<selector>|<on main thread 1/0>|<data as JSON>"

// Sorted keys give equal data equal text, so a test can compare strings. JSON_ENCODE_ANY also
// allows a bare string or number at the top. The dumped text and the JSON value are both released
// here.
std::string jsonText(pb::Ref* data) {
    json_t* j = NDKHelper::GetJsonFromObject(data);
    if (!j) return "null";
    char* s = json_dumps(j, JSON_COMPACT | JSON_SORT_KEYS | JSON_ENCODE_ANY);
    std::string out = s ? s : "";
    free(s);
    json_decref(j);
    return out;
}

// Stands in for the game's message targets and writes down each message it gets.
class Receiver : public pb::Node {
public:
    PB_CREATE_FUNC(Receiver)
    void onMessage(pb::Node* node, pb::Ref* data) { note("testSel", node, data); }
    void onBanner(pb::Node* node, pb::Ref* data) { note("returnFromBanner", node, data); }

private:
    // A message on the main thread gives a line such as testSel|1|{"a":"b"}. If the node passed is
    // not this receiver, an extra "wrong node" field comes before the data.
    void note(const char* sel, pb::Node* node, pb::Ref* data) {
        std::string line = std::string(sel) + "|" + (std::this_thread::get_id() == g_main ? "1" : "0") + "|" +
                           (node == this ? "" : "wrong node|") + jsonText(data);
        std::lock_guard<std::mutex> lock(g_mutex);
        g_calls.push_back(line);
    }
};

Receiver* g_receiver = nullptr;
// The real standard error while a capture runs, otherwise -1.
int g_savedStderr = -1;

}  // namespace

// Call this first, on the thread that will also call step, since that thread counts as the main
// one from here on. Files and stored keys both go to the given folder.
extern "C" JNIEXPORT void JNICALL Java_tt_bridgetest_BridgeHarness_setUp(JNIEnv*, jclass, jstring dir) {
    g_main = std::this_thread::get_id();
    std::string d = JniHelper::jstring2string(dir);
    pb::FileUtils::getInstance()->setWritablePath(d);
    pb::KeyValueStore::getInstance()->setPath(d);
    auto* view = pb::GLView::createNull(pb::Size(960, 640));
    view->setDesignResolutionSize(960, 640, pb::ResolutionPolicy::EXACT_FIT);
    auto* director = pb::Director::getInstance();
    director->setOpenGLView(view);
    // Together with the interval below this fixes a frame at 1/30 s, however fast the test runs.
    director->setFixedStep(true);
    director->setAnimationInterval(1.0 / 30);
    auto* scene = pb::Scene::create();
    director->runWithScene(scene);
    g_receiver = Receiver::create();
    scene->addChild(g_receiver);
    // Each group is emptied before its selector is added, so that messages reach this receiver and
    // not one registered earlier.
    NDKHelper::RemoveSelectorsInGroup("test");
    NDKHelper::AddSelector("test", "testSel", ndk_selector(Receiver::onMessage), g_receiver);
    NDKHelper::RemoveSelectorsInGroup("bannerSel");
    NDKHelper::AddSelector("bannerSel", "returnFromBanner", ndk_selector(Receiver::onBanner), g_receiver);
    director->mainLoop(1.0f / 30);
}

// Runs the frames before returning; a count of 0 or less runs none.
extern "C" JNIEXPORT void JNICALL Java_tt_bridgetest_BridgeHarness_step(JNIEnv*, jclass, jint frames) {
    for (int i = 0; i < frames; ++i) pb::Director::getInstance()->mainLoop(1.0f / 30);
}

// Returns the calls noted since the last take and empties the list, so each one is reported once.
extern "C" JNIEXPORT jobjectArray JNICALL Java_tt_bridgetest_BridgeHarness_takeCalls(JNIEnv* env, jclass) {
    std::vector<std::string> calls;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The swap keeps the lock short; the Java strings are made after it is released.
        calls.swap(g_calls);
    }
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(calls.size()), stringClass, nullptr);
    for (size_t i = 0; i < calls.size(); ++i) {
        jstring s = JniHelper::newStringUTF(env, calls[i]);
        env->SetObjectArrayElement(out, static_cast<jsize>(i), s);
        // Local references would otherwise pile up until the method returns, and a long list could
        // fill the VM's table.
        env->DeleteLocalRef(s);
    }
    env->DeleteLocalRef(stringClass);
    return out;
}

// -1 means the key was never stored, which differs from the 0 that resetBannerKeys writes.
extern "C" JNIEXPORT jint JNICALL Java_tt_bridgetest_BridgeHarness_storedAdData(JNIEnv*, jclass) {
    return pb::KeyValueStore::getInstance()->getIntegerForKey(key::adData, -1);
}

// Here a missing key and a stored false look the same.
extern "C" JNIEXPORT jboolean JNICALL Java_tt_bridgetest_BridgeHarness_storedScaleY(JNIEnv*, jclass) {
    return pb::KeyValueStore::getInstance()->getBoolForKey(key::scaleY, false);
}

// Writes values rather than removing the keys, so storedAdData gives 0 afterwards, not -1.
extern "C" JNIEXPORT void JNICALL Java_tt_bridgetest_BridgeHarness_resetBannerKeys(JNIEnv*, jclass) {
    pb::KeyValueStore::getInstance()->setIntegerForKey(key::adData, 0);
    pb::KeyValueStore::getInstance()->setBoolForKey(key::scaleY, false);
}

// SendMessageWithParams with the parameters given as JSON text (null: none).
extern "C" JNIEXPORT void JNICALL Java_tt_bridgetest_BridgeHarness_send(JNIEnv*, jclass, jstring name,
                                                                        jstring params) {
    pb::Ref* obj = nullptr;
    if (params) {
        json_error_t err;
        // Without flags jansson takes only an object or an array at the top level.
        json_t* j = json_loads(JniHelper::jstring2string(params).c_str(), 0, &err);
        obj = NDKHelper::GetObjectFromJson(j);
        if (j) json_decref(j);
    }
    SendMessageWithParams(JniHelper::jstring2string(name), obj);
}

// Standard error of the whole process goes to a file between these calls.
extern "C" JNIEXPORT void JNICALL Java_tt_bridgetest_BridgeHarness_captureStderr(JNIEnv*, jclass, jstring path) {
    // Text still buffered belongs to the old target, so it is flushed before the switch. An
    // existing file is emptied. If the file cannot be opened, standard error stays as it was.
    std::fflush(stderr);
    int fd = ::open(JniHelper::jstring2string(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    // Only one saved descriptor is kept, so each capture needs its restore before the next.
    g_savedStderr = ::dup(2);
    ::dup2(fd, 2);
    ::close(fd);
}

// Flushes first so that the last captured text lands in the file. Without a running capture it
// changes nothing.
extern "C" JNIEXPORT void JNICALL Java_tt_bridgetest_BridgeHarness_restoreStderr(JNIEnv*, jclass) {
    std::fflush(stderr);
    if (g_savedStderr < 0) return;
    ::dup2(g_savedStderr, 2);
    ::close(g_savedStderr);
    // Makes a second restore harmless to descriptor 2.
    g_savedStderr = -1;
}

