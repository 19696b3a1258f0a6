// Entry the VM calls when System.loadLibrary loads our shared library.
#include <jni.h>

#include "engine/platform/jni/JniHelper.h"

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    pb::JniHelper::setJavaVM(vm);
    pb::JniHelper::runLoadHook(vm);
    return JNI_VERSION_1_6;
}
