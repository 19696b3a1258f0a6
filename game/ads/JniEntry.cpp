// The native method of the app's Java bridge class. Java may call it on any
// thread: the text is parsed here and handled on the main thread.
#include <jni.h>

#include "engine/platform/jni/JniHelper.h"
#include "game/ads/NDKHelper.h"

extern "C" JNIEXPORT void JNICALL Java_net_kelpoworks_TinyTownTales_AndroidNDKHelper_CPPNativeCallHandler(
    JNIEnv* env, jobject, jstring json) {
    if (!json) return;
    if (!pb::JniHelper::getJavaVM()) {
        JavaVM* vm = nullptr;
        if (env->GetJavaVM(&vm) == JNI_OK) pb::JniHelper::setJavaVM(vm);
    }
    NDKHelper::ReceiveMessageText(pb::JniHelper::jstring2string(json));
}
