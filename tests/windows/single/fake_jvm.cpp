/*
 * Implements a fake Java VM by filling the JNI function tables with handlers that share one set of
 * state behind a single mutex. Attaching always hands out the same JNIEnv. FindClass and
 * GetStaticMethodID resolve only the controller class and its startupPerformed method; any other
 * lookup sets the pending-exception flag and returns null. Strings are integer handles mapped to
 * wide text and counted while live. Each startupPerformed call records its argument, may leave an
 * exception pending, runs the observer outside the lock and wakes threads blocked in the wait
 * functions.
 */
#include "fake_jvm.h"
#include <windows.h>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Guards every variable below; both wait functions sleep on changed with this mutex held.
std::mutex lock;
std::condition_variable changed;
std::vector<std::optional<std::wstring>> calls;
FakeJvmCounters counters;
bool controllerPresent = true;
bool throwNext = false;
void (*observer)(const std::optional<std::wstring>&) = nullptr;
std::map<jobject, std::wstring> strings;
// Starts above the fixed handles 0x1000 to 0x5000, so a string handle can never equal one of them.
std::uintptr_t nextHandle = 0x10000;

// These handles are only compared by identity and never dereferenced.
const jclass CONTROLLER = reinterpret_cast<jclass>(0x1000);
const jmethodID STARTUP_PERFORMED = reinterpret_cast<jmethodID>(0x2000);
const jthrowable EXCEPTION = reinterpret_cast<jthrowable>(0x3000);
const jclass EXCEPTION_CLASS = reinterpret_cast<jclass>(0x4000);
const jmethodID TO_STRING = reinterpret_cast<jmethodID>(0x5000);

// The caller must already hold lock. Each call takes a fresh handle, so two calls give 0x10000 and
// 0x10001 and raise liveStrings to 2.
jstring makeString(const std::wstring& text) {
    jstring handle = reinterpret_cast<jstring>(nextHandle++);
    strings[handle] = text;
    ++counters.liveStrings;
    return handle;
}

jclass JNICALL findClass(JNIEnv*, const char* name) {
    std::lock_guard<std::mutex> guard(lock);
    ++counters.findClassCalls;
    // Wakes waitForFindClassCalls on every call, failed lookups included, so a test can watch the
    // lookup being retried.
    changed.notify_all();
    if (controllerPresent && std::strcmp(name, "com/tobrin/Controller") == 0) return CONTROLLER;
    counters.exceptionPending = true;   // NoClassDefFoundError
    return nullptr;
}

jmethodID JNICALL getStaticMethodID(JNIEnv*, jclass type, const char* name, const char* signature) {
    std::lock_guard<std::mutex> guard(lock);
    if (type == CONTROLLER && std::strcmp(name, "startupPerformed") == 0 &&
        std::strcmp(signature, "(Ljava/lang/String;)V") == 0)
        return STARTUP_PERFORMED;
    counters.exceptionPending = true;
    return nullptr;
}

jstring JNICALL newString(JNIEnv*, const jchar* units, jsize length) {
    std::lock_guard<std::mutex> guard(lock);
    // The cast relies on wchar_t being 16 bits on Windows, the same width as jchar.
    return makeString(std::wstring(reinterpret_cast<const wchar_t*>(units), length));
}

void JNICALL callStaticVoidMethodA(JNIEnv*, jclass type, jmethodID method, const jvalue* arguments) {
    std::optional<std::wstring> tail;
    void (*notify)(const std::optional<std::wstring>&) = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Aborts the whole test process if the listener calls anything other than
        // startupPerformed, or calls it without first clearing a pending exception.
        if (type != CONTROLLER || method != STARTUP_PERFORMED || counters.exceptionPending) std::abort();
        // A null argument is recorded as nullopt. A handle missing from strings makes at throw.
        if (arguments[0].l != nullptr) tail = strings.at(arguments[0].l);
        calls.push_back(tail);
        if (throwNext) {
            throwNext = false;
            counters.exceptionPending = true;
        }
        notify = observer;
    }
    // The observer runs after the lock is released, so it may call the locking functions here
    // without deadlocking.
    if (notify) notify(tail);
    changed.notify_all();
}

void JNICALL deleteLocalRef(JNIEnv*, jobject object) {
    std::lock_guard<std::mutex> guard(lock);
    // erase returns 1 only for a live string handle, so deleting the same handle twice, or
    // deleting another reference, leaves the count unchanged.
    if (strings.erase(object) == 1) --counters.liveStrings;
}

jthrowable JNICALL exceptionOccurred(JNIEnv*) {
    std::lock_guard<std::mutex> guard(lock);
    return counters.exceptionPending ? EXCEPTION : nullptr;
}

jboolean JNICALL exceptionCheck(JNIEnv*) {
    std::lock_guard<std::mutex> guard(lock);
    return counters.exceptionPending ? JNI_TRUE : JNI_FALSE;
}

void JNICALL exceptionClear(JNIEnv*) {
    std::lock_guard<std::mutex> guard(lock);
    counters.exceptionPending = false;
    ++counters.exceptionClears;
}

// Routed through exceptionClear, so describing an exception also clears it and counts as one
// clear.
void JNICALL exceptionDescribe(JNIEnv* env) {
    exceptionClear(env);
}

jint JNICALL throwException(JNIEnv*, jthrowable) {
    std::lock_guard<std::mutex> guard(lock);
    counters.exceptionPending = true;
    return 0;
}

jclass JNICALL getObjectClass(JNIEnv*, jobject object) {
    return object == EXCEPTION ? EXCEPTION_CLASS : nullptr;
}

// Resolves Throwable and Object to the exception class so code that turns an exception into text
// can find toString. Any other name goes to findClass and is counted there.
jclass JNICALL findClassForException(JNIEnv* env, const char* name) {
    if (std::strcmp(name, "java/lang/Throwable") == 0 || std::strcmp(name, "java/lang/Object") == 0)
        return EXCEPTION_CLASS;
    return findClass(env, name);
}

jmethodID JNICALL getMethodID(JNIEnv*, jclass type, const char* name, const char*) {
    return type == EXCEPTION_CLASS && std::strcmp(name, "toString") == 0 ? TO_STRING : nullptr;
}

// The resulting text is a new live string, so liveStrings returns to its old value only if the
// caller deletes it.
jobject toStringResult(jobject object, jmethodID method) {
    std::lock_guard<std::mutex> guard(lock);
    if (object != EXCEPTION || method != TO_STRING) return nullptr;
    return makeString(L"java.lang.IllegalStateException: boom");
}

jobject JNICALL callObjectMethod(JNIEnv*, jobject object, jmethodID method, ...) {
    return toStringResult(object, method);
}
jobject JNICALL callObjectMethodV(JNIEnv*, jobject object, jmethodID method, va_list) {
    return toStringResult(object, method);
}
jobject JNICALL callObjectMethodA(JNIEnv*, jobject object, jmethodID method, const jvalue*) {
    return toStringResult(object, method);
}

jsize JNICALL getStringLength(JNIEnv*, jstring text) {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<jsize>(strings.at(text).size());
}

const jchar* JNICALL getStringChars(JNIEnv*, jstring text, jboolean* isCopy) {
    std::lock_guard<std::mutex> guard(lock);
    if (isCopy) *isCopy = JNI_FALSE;
    // The pointer refers to the mapped text and stays valid until that handle is deleted, which is
    // why releaseStringChars can do nothing.
    return reinterpret_cast<const jchar*>(strings.at(text).c_str());
}

void JNICALL releaseStringChars(JNIEnv*, jstring, const jchar*) {}

void JNICALL getStringRegion(JNIEnv*, jstring text, jsize start, jsize length, jchar* out) {
    std::lock_guard<std::mutex> guard(lock);
    std::memcpy(out, strings.at(text).data() + start, length * sizeof(jchar));
}

JNINativeInterface_ makeFunctions() {
    JNINativeInterface_ functions{};
    functions.FindClass = findClassForException;
    functions.GetStaticMethodID = getStaticMethodID;
    functions.NewString = newString;
    functions.CallStaticVoidMethodA = callStaticVoidMethodA;
    functions.DeleteLocalRef = deleteLocalRef;
    functions.ExceptionOccurred = exceptionOccurred;
    functions.ExceptionCheck = exceptionCheck;
    functions.ExceptionClear = exceptionClear;
    functions.ExceptionDescribe = exceptionDescribe;
    functions.Throw = throwException;
    functions.GetObjectClass = getObjectClass;
    functions.GetMethodID = getMethodID;
    functions.CallObjectMethod = callObjectMethod;
    functions.CallObjectMethodV = callObjectMethodV;
    functions.CallObjectMethodA = callObjectMethodA;
    functions.GetStringLength = getStringLength;
    functions.GetStringChars = getStringChars;
    functions.ReleaseStringChars = releaseStringChars;
    functions.GetStringRegion = getStringRegion;
    return functions;
}

// Both tables are built once during static initialisation, and each handle points at its table.
const JNINativeInterface_ functionTable = makeFunctions();
JNIEnv environment{&functionTable};

jint JNICALL attachAsDaemon(JavaVM*, void** env, void* arguments) {
    // Only a null attach-arguments pointer is accepted; anything else returns JNI_ERR.
    if (arguments != nullptr) return JNI_ERR;
    std::lock_guard<std::mutex> guard(lock);
    ++counters.attaches;
    *env = &environment;
    return JNI_OK;
}

jint JNICALL detach(JavaVM*) {
    std::lock_guard<std::mutex> guard(lock);
    ++counters.detaches;
    return JNI_OK;
}

JNIInvokeInterface_ makeInvokeFunctions() {
    JNIInvokeInterface_ functions{};
    functions.AttachCurrentThreadAsDaemon = attachAsDaemon;
    functions.DetachCurrentThread = detach;
    return functions;
}

const JNIInvokeInterface_ invokeTable = makeInvokeFunctions();
JavaVM javaVm{&invokeTable};

}  // namespace

JavaVM* fakeJavaVm() {
    return &javaVm;
}

void setFakeControllerPresent(bool present) {
    std::lock_guard<std::mutex> guard(lock);
    controllerPresent = present;
}

void throwFromNextStartupPerformed() {
    std::lock_guard<std::mutex> guard(lock);
    throwNext = true;
}

std::vector<std::optional<std::wstring>> waitForStartupCalls(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock);
    // Returns every recorded call when the count is reached or the timeout ends, so the caller
    // must check the size itself.
    changed.wait_for(guard, timeout, [&] { return calls.size() >= count; });
    return calls;
}

bool waitForFindClassCalls(int count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock);
    // Returns false if the timeout ends first.
    return changed.wait_for(guard, timeout, [&] { return counters.findClassCalls >= count; });
}

FakeJvmCounters fakeJvmCounters() {
    std::lock_guard<std::mutex> guard(lock);
    return counters;
}

void setStartupPerformedObserver(void (*newObserver)(const std::optional<std::wstring>&)) {
    std::lock_guard<std::mutex> guard(lock);
    observer = newObserver;
}
