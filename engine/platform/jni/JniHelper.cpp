/*
 * Keeps the process-wide Java VM pointer and turns class and method names into JNI handles on
 * whichever thread asks. setJavaVM() has to come first: it creates the thread-exit key that
 * getEnv() uses and captures the class loader that findClass() falls back to. A text call looks
 * for a peer first and only without one goes through getStaticMethodInfo(), newStringUTF() and the
 * VM. The peer, the load hook and the loader share one mutex, which is released before a peer or
 * hook is invoked, so either may call back into these methods.
 */
#include "engine/platform/jni/JniHelper.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

#include "engine/base/Log.h"
#include "engine/platform/Utf8.h"

namespace pb {

namespace {

// Atomic rather than under g_mutex, because getEnv() and the thread-exit destructor read it from
// arbitrary threads.
std::atomic<JavaVM*> g_vm{nullptr};
pthread_key_t g_detachKey;
std::once_flag g_keyOnce;

std::mutex g_mutex;  // peer, hook, class loader
JniHelper::Peer g_peer;
// Set from a static initializer of the shared library, which may run before
// this file's globals are initialised: constructed on first use instead.
std::function<void(JavaVM*)>& loadHook() {
    static std::function<void(JavaVM*)> hook;
    return hook;
}
// The app's class loader, found on the loading thread: threads attached from
// native code only see the system classes through FindClass.
jobject g_classLoader = nullptr;
jmethodID g_loadClass = nullptr;

// Destructor of g_detachKey. pthreads runs it only for a thread whose value is non-null, which
// means a thread getEnv() attached itself; threads that Java created are never detached from here.
void detachThread(void*) {
    if (JavaVM* vm = g_vm.load()) vm->DetachCurrentThread();
}

// Returns true if an exception was pending. Its stack trace is printed before it is cleared, since
// most JNI calls are not allowed while one is pending.
bool clearException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

// Asks the current Java thread for its context class loader. If a step fails, the exception is
// cleared and a loader cached earlier stays in place.
void cacheClassLoader(JNIEnv* env) {
    jclass threadCls = env->FindClass("java/lang/Thread");
    if (!threadCls) { env->ExceptionClear(); return; }
    jmethodID current = env->GetStaticMethodID(threadCls, "currentThread", "()Ljava/lang/Thread;");
    jmethodID getLoader = env->GetMethodID(threadCls, "getContextClassLoader", "()Ljava/lang/ClassLoader;");
    jclass loaderCls = env->FindClass("java/lang/ClassLoader");
    if (!current || !getLoader || !loaderCls) {
        env->ExceptionClear();
        return;
    }
    jobject thread = env->CallStaticObjectMethod(threadCls, current);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        thread = nullptr;
    }
    jobject loader = thread ? env->CallObjectMethod(thread, getLoader) : nullptr;
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        loader = nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (loader) {
        if (g_classLoader) env->DeleteGlobalRef(g_classLoader);
        // A local reference is valid only on this thread and until the native call returns; the
        // global one can be used from other threads and lasts until it is deleted.
        g_classLoader = env->NewGlobalRef(loader);
        g_loadClass = env->GetMethodID(loaderCls, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    }
    env->DeleteLocalRef(threadCls);
    env->DeleteLocalRef(loaderCls);
    if (thread) env->DeleteLocalRef(thread);
    if (loader) env->DeleteLocalRef(loader);
}

// Tries the plain lookup first and the cached app loader second. The result is a local reference
// the caller must delete, or null with no exception left pending.
jclass findClass(JNIEnv* env, const char* className) {
    jclass cls = env->FindClass(className);
    if (cls) return cls;
    // A failed FindClass leaves a Java exception pending, which must go before loadClass can be
    // called.
    env->ExceptionClear();
    jobject loader;
    jmethodID loadClass;
    {
        // Only the handles are read under the lock; loadClass runs Java code, which should not
        // happen while g_mutex is held.
        std::lock_guard<std::mutex> lock(g_mutex);
        loader = g_classLoader;
        loadClass = g_loadClass;
    }
    if (!loader || !loadClass) return nullptr;
    // loadClass() takes dotted names where FindClass() takes slashes: "net/example/Bridge" becomes
    // "net.example.Bridge".
    std::string dotted = className;
    for (auto& c : dotted)
        if (c == '/') c = '.';
    jstring name = env->NewStringUTF(dotted.c_str());
    cls = static_cast<jclass>(env->CallObjectMethod(loader, loadClass, name));
    env->DeleteLocalRef(name);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return nullptr;
    }
    return cls;
}

}  // namespace

void JniHelper::setJavaVM(JavaVM* vm) {
    // The key must exist before the VM is published, because another thread that sees the VM may
    // attach and store into the key at once. Later calls reuse the same key.
    std::call_once(g_keyOnce, [] { pthread_key_create(&g_detachKey, detachThread); });
    g_vm.store(vm);
    if (vm) {
        if (JNIEnv* env = getEnv()) cacheClassLoader(env);
    }
}

JavaVM* JniHelper::getJavaVM() { return g_vm.load(); }

JNIEnv* JniHelper::getEnv() {
    JavaVM* vm = g_vm.load();
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    // Already attached, so the key is left unset and the thread's end does not detach it.
    if (rc == JNI_OK) return env;
    if (rc != JNI_EDETACHED) {
        logWarning("JniHelper: cannot get the Java env (%d)", static_cast<int>(rc));
        return nullptr;
    }
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
        logWarning("JniHelper: cannot attach the thread to the Java VM");
        return nullptr;
    }
    pthread_setspecific(g_detachKey, env);  // detach when the thread ends
    return env;
}

bool JniHelper::getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature) {
    // Reset first, so every failure below leaves the caller with null handles.
    info = JniMethodInfo{};
    if (!className || !methodName || !signature) return false;
    JNIEnv* env = getEnv();
    if (!env) return false;
    jclass cls = findClass(env, className);
    if (!cls) {
        logWarning("JniHelper: class %s not found", className);
        return false;
    }
    jmethodID m = env->GetStaticMethodID(cls, methodName, signature);
    if (!m) {
        env->ExceptionClear();
        // On failure the class reference is released here; on success it passes to the caller
        // through info.
        env->DeleteLocalRef(cls);
        logWarning("JniHelper: static method %s.%s%s not found", className, methodName, signature);
        return false;
    }
    info.env = env;
    info.classID = cls;
    info.methodID = m;
    return true;
}

std::string JniHelper::jstring2string(jstring str) {
    if (!str) return "";
    JNIEnv* env = getEnv();
    if (!env) return "";
    // The length is in UTF-16 units and has to be passed on, because the GetStringChars buffer is
    // not guaranteed to end in a zero.
    jsize n = env->GetStringLength(str);
    const jchar* chars = env->GetStringChars(str, nullptr);
    if (!chars) {
        env->ExceptionClear();
        return "";
    }
    std::string out = utf8::fromUtf16(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(n));
    env->ReleaseStringChars(str, chars);
    return out;
}

jstring JniHelper::newStringUTF(JNIEnv* env, const std::string& text) {
    if (!env) return nullptr;
    // NewStringUTF would expect modified UTF-8, so the text goes through UTF-16. A four-byte UTF-8
    // character becomes two units here, and size() counts both.
    std::u16string u = utf8::toUtf16(text);
    jstring s = env->NewString(reinterpret_cast<const jchar*>(u.data()), static_cast<jsize>(u.size()));
    if (!s) env->ExceptionClear();
    return s;
}

void JniHelper::setPeer(Peer peer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_peer = std::move(peer);
}

bool JniHelper::hasPeer() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<bool>(g_peer);
}

bool JniHelper::callStaticVoidMethodWithString(const char* className, const char* methodName,
                                               const char* signature, const std::string& text) {
    Peer peer;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The copy keeps the peer callable even if setPeer() replaces it during the call.
        peer = g_peer;
    }
    if (peer) {
        peer(className ? className : "", methodName ? methodName : "", text);
        return true;
    }
    JniMethodInfo info;
    if (!getStaticMethodInfo(info, className, methodName, signature)) return false;
    jstring arg = newStringUTF(info.env, text);
    bool ok = false;
    if (arg) {
        info.env->CallStaticVoidMethod(info.classID, info.methodID, arg);
        // A Java exception counts as not delivered; it is logged and cleared, so the caller can go
        // on using JNI.
        ok = !clearException(info.env);
        info.env->DeleteLocalRef(arg);
    }
    // On a thread attached from native code no Java frame returns to free local references, so
    // they would pile up until it detaches.
    info.env->DeleteLocalRef(info.classID);
    return ok;
}

void JniHelper::setLoadHook(std::function<void(JavaVM*)> hook) {
    std::lock_guard<std::mutex> lock(g_mutex);
    loadHook() = std::move(hook);
}

void JniHelper::runLoadHook(JavaVM* vm) {
    std::function<void(JavaVM*)> hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        hook = loadHook();
    }
    if (hook) hook(vm);
}

}  // namespace pb
