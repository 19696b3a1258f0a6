// Links the engine and game archives whole into the JNI library, and gives
// the engine's JNI_OnLoad the app's native init hook.
#include "java/native/Entry.h"

#include "engine/base/Log.h"
#include "engine/platform/jni/JniHelper.h"

namespace {
AppDelegate* g_app = nullptr;

// Runs when the library is loaded, before the VM calls JNI_OnLoad.
[[maybe_unused]] const bool g_loadHookSet = [] {
    pb::JniHelper::setLoadHook([](JavaVM*) {
        // Inside the app the log is the platform's debug log: every level goes there.
        pb::setLogShownLevel(pb::LogLevel::Debug);
        g_app = appNativeInit();
    });
    return true;
}();
}  // namespace

AppDelegate* loadedApp() {
    if (!g_app) g_app = appNativeInit();  // loaded without a VM (a test program)
    return g_app;
}
