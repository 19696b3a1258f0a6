#pragma once
// The Java VM and static method lookup. The VM is cached by JNI_OnLoad when
// the Java side loads the library; any thread that asks for an env is attached
// (and detached again when it ends). With no VM, lookups fail.
//
// A desktop host has no VM: it registers an in-process peer instead, and
// callStaticVoidMethodWithString() — the one call bridge code should use to
// send text to Java — goes to the peer when one is set, else to the VM.
#include <jni.h>

#include <functional>
#include <string>

namespace pb {

struct JniMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;  // local reference: DeleteLocalRef when done
    jmethodID methodID = nullptr;
};

class JniHelper {
public:
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();
    // Env of the calling thread, attaching it if needed; null without a VM.
    static JNIEnv* getEnv();

    // className in slash form ("net/example/Bridge"). False (and any Java
    // exception cleared) if there is no VM, class or method.
    static bool getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature);

    // Java strings are UTF-16; these convert to and from real UTF-8 (not the
    // VM's modified form), so text outside the BMP survives the round trip.
    static std::string jstring2string(jstring str);
    static jstring newStringUTF(JNIEnv* env, const std::string& utf8);  // local reference

    using Peer = std::function<void(const std::string& className, const std::string& methodName,
                                    const std::string& argument)>;
    static void setPeer(Peer peer);
    static bool hasPeer();

    // Calls a static void method taking one String. True if it was delivered
    // (to the peer, or to the VM without a Java exception).
    static bool callStaticVoidMethodWithString(const char* className, const char* methodName,
                                               const char* signature, const std::string& text);

    // Run by JNI_OnLoad after the VM is cached (the app's start-up hook).
    static void setLoadHook(std::function<void(JavaVM*)> hook);
    static void runLoadHook(JavaVM* vm);
};

}  // namespace pb
