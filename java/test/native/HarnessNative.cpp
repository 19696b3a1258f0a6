// Native side of the JNI round-trip harness, with its own copy of the engine's
// JniHelper and JNI_OnLoad (the shipped library exports only its entries).
#include <jni.h>

#include <thread>

#include "engine/platform/jni/JniHelper.h"

using pb::JniHelper;

namespace {
// The Java side calls these entries and compares what they return: whether the VM is cached, how
// many strings arrived, the text after a round trip, and whether bad lookups are refused. Text
// crosses as a jstring, becomes a std::string, and goes back either as a new jstring or through
// the static Java method "receive".
constexpr const char* kClass = "tt/jnitest/Harness";
constexpr const char* kSig = "(Ljava/lang/String;)V";
}

extern "C" JNIEXPORT jboolean JNICALL Java_tt_jnitest_Harness_vmCached(JNIEnv*, jclass) {
    return JniHelper::getJavaVM() != nullptr;
}

extern "C" JNIEXPORT jint JNICALL Java_tt_jnitest_Harness_sendFromNative(JNIEnv*, jclass, jstring text) {
    std::string s = JniHelper::jstring2string(text);
    int delivered = JniHelper::callStaticVoidMethodWithString(kClass, "receive", kSig, s) ? 1 : 0;
    // The first send has finished before this thread starts, and join comes before the return
    // reads the count, so a plain int is enough. Both sends succeeding gives 2.
    std::thread worker([&] {
        if (JniHelper::callStaticVoidMethodWithString(kClass, "receive", kSig, s)) ++delivered;
    });
    worker.join();
    return delivered;
}

extern "C" JNIEXPORT jstring JNICALL Java_tt_jnitest_Harness_echo(JNIEnv* env, jclass, jstring text) {
    return JniHelper::newStringUTF(env, JniHelper::jstring2string(text));
}

extern "C" JNIEXPORT jboolean JNICALL Java_tt_jnitest_Harness_missingMethodRefused(JNIEnv*, jclass) {
    pb::JniMethodInfo info;
    bool noMethod = !JniHelper::getStaticMethodInfo(info, kClass, "noSuchMethod", kSig);
    bool noClass = !JniHelper::callStaticVoidMethodWithString("tt/jnitest/NoSuchClass", "receive", kSig, "x");
    // JNI looks a method up by name and signature together, so "receive" with an int parameter
    // must not be found.
    bool wrongSig = !JniHelper::getStaticMethodInfo(info, kClass, "receive", "(I)V");
    return noMethod && noClass && wrongSig;
}
