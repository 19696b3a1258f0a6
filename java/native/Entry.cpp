// Links the engine and game archives whole into the JNI library, and gives
// the engine's JNI_OnLoad the app's native init hook.
#include "engine/platform/jni/JniHelper.h"
#include "game/app/AppDelegate.h"

namespace {
// Runs when the library is loaded, before the VM calls JNI_OnLoad.
[[maybe_unused]] const bool g_loadHookSet = [] {
    pb::JniHelper::setLoadHook([](JavaVM*) { appNativeInit(); });
    return true;
}();
}  // namespace
