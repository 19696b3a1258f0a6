// The app's GL surface drives the game through these entries of
// net.kelpoworks.TinyTownTales.TinyTownNative. Every one of them runs on the
// GL thread, which is the engine's main thread: the app forwards touches and
// the back key there (GLSurfaceView.queueEvent), never from the UI thread.
#include <jni.h>

#include "engine/base/Log.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/platform/jni/JniHelper.h"
#include "engine/platform/openurl/OpenURL.h"
#include "engine/renderer/external/GLViewExternal.h"
#include "engine/scene/Director.h"
#include "game/app/GameConfig.h"
#include "java/native/Entry.h"

namespace {
bool g_started = false;
pb::GLViewExternal* g_surface = nullptr;  // the app's surface; null for a logic-only start
constexpr const char* kNativeClass = "net/kelpoworks/TinyTownTales/TinyTownNative";

pb::TouchPhase phaseOf(jint phase) {
    switch (phase) {
        case 0: return pb::TouchPhase::Began;
        case 1: return pb::TouchPhase::Moved;
        case 2: return pb::TouchPhase::Ended;
        default: return pb::TouchPhase::Cancelled;
    }
}
}  // namespace

#define TT_NATIVE(ret, name) extern "C" JNIEXPORT ret JNICALL Java_net_kelpoworks_TinyTownTales_TinyTownNative_##name

// First surface: folders, view and the launch sequence. withGL false gives a
// logic-only view (no drawing), for checks without a surface.
TT_NATIVE(jboolean, nativeStart)(JNIEnv*, jclass, jstring assetDir, jstring writableDir, jint width, jint height,
                                 jboolean withGL) {
    if (g_started) {
        pb::log("native start: already started; the surface size is %dx%d", width, height);
        pb::Director::getInstance()->getOpenGLView()->setFrameSize(pb::Size(float(width), float(height)));
        return JNI_FALSE;
    }
    if (width <= 0 || height <= 0) {
        pb::log("native start: refused surface size %dx%d", width, height);
        return JNI_FALSE;
    }
    auto* files = pb::FileUtils::getInstance();
    files->setAssetRoot(pb::JniHelper::jstring2string(assetDir));
    files->setWritablePath(pb::JniHelper::jstring2string(writableDir));
    AppDelegate* app = loadedApp();
    app->initGLContextAttrs();
    pb::Size frame(static_cast<float>(width), static_cast<float>(height));
    g_surface = withGL ? pb::GLViewExternal::create(frame) : nullptr;
    pb::GLView* view = g_surface ? static_cast<pb::GLView*>(g_surface) : pb::GLView::createNull(frame);
    app->setGLView(view);
    // Links the game opens go to the app's opener (an intent on the phone).
    pb::OpenURL::setHandler([](const std::string& url) {
        pb::JniHelper::callStaticVoidMethodWithString(kNativeClass, "openLink", "(Ljava/lang/String;)V", url);
    });
    // Quitting on the exit panel ends the engine, then the app decides (it
    // finishes its activity rather than ending the process).
    GameConfig::setQuitHandler([](int) {
        pb::JniHelper::callStaticVoidMethodWithString(kNativeClass, "quit", "(Ljava/lang/String;)V", "exit panel");
    });
    app->applicationDidFinishLaunching();
    g_started = true;
    return JNI_TRUE;
}

TT_NATIVE(void, nativeResize)(JNIEnv*, jclass, jint width, jint height) {
    if (!g_started || width <= 0 || height <= 0) return;
    pb::Director::getInstance()->getOpenGLView()->setFrameSize(pb::Size(float(width), float(height)));
}

// One frame; seconds is the time since the last one.
TT_NATIVE(void, nativeFrame)(JNIEnv*, jclass, jfloat seconds) {
    if (!g_started || pb::Director::getInstance()->isEnding()) return;
    if (!(seconds >= 0.0f) || seconds > 0.5f) seconds = 0.5f;  // a stall is not a jump in the steps
    pb::Director::getInstance()->mainLoop(seconds);
}

// What the surface holds as the next frame starts (EGL_BUFFER_AGE_EXT): the
// frame drawn that many frames ago, 0 when unknown. With it the game redraws
// only what changed; 0 (the default) draws every frame whole.
TT_NATIVE(void, nativeSetBufferAge)(JNIEnv*, jclass, jint age) {
    if (!g_started || !g_surface) return;
    g_surface->setBufferAge(age);
}

// phase: 0 down, 1 move, 2 up, 3 cancel; x, y in surface pixels from the top left.
TT_NATIVE(void, nativeTouch)(JNIEnv*, jclass, jint phase, jint id, jfloat x, jfloat y) {
    if (!g_started) return;
    pb::Director::getInstance()->queueTouch(phaseOf(phase), id, pb::Vec2(x, y));
}

TT_NATIVE(void, nativeBack)(JNIEnv*, jclass) {
    if (!g_started) return;
    auto* director = pb::Director::getInstance();
    director->queueKey(pb::KeyCode::Back, true);
    director->queueKey(pb::KeyCode::Back, false);
}

TT_NATIVE(void, nativePause)(JNIEnv*, jclass) {
    if (g_started) loadedApp()->applicationDidEnterBackground();
}

TT_NATIVE(void, nativeResume)(JNIEnv*, jclass) {
    if (g_started) loadedApp()->applicationWillEnterForeground();
}
