// The first instance's side of the NotificationMailslot: a thread that reads the
// forwarded command lines and passes them to the Java application.
#include <vector>
#include "errors.h"
#include "jvm_state.h"
#include "native_log.h"
#include "notification_mailslot.h"
#include "notification_message.h"

JNIEnv* attachToJvm() {
    if (!jvmState.jvmCreated.load(std::memory_order_acquire)) return nullptr;
    JavaVM* vm = jvmState.javaVm;
    if (vm == nullptr) return nullptr;
    JNIEnv* env = nullptr;
    if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
    return env;
}

namespace {

struct ControllerMethod {
    jclass controller = nullptr;
    jmethodID startupPerformed = nullptr;
};

// Looked up with the first message that finds them; a miss is tried again with the
// next message, as the application may load the class later.
bool findStartupPerformed(JNIEnv* env, ControllerMethod& method) {
    if (method.controller == nullptr) method.controller = env->FindClass("com/tobrin/Controller");
    if (method.controller != nullptr && method.startupPerformed == nullptr)
        method.startupPerformed = env->GetStaticMethodID(method.controller, "startupPerformed", "(Ljava/lang/String;)V");
    if (method.controller != nullptr && method.startupPerformed != nullptr) return true;
    // A failed lookup leaves NoClassDefFoundError or NoSuchMethodError pending.
    env->ExceptionClear();
    logMessage(L"error mailslot methods %p %p", method.controller, method.startupPerformed);
    return false;
}

void deliverMessage(JNIEnv* env, ControllerMethod& method, const char* bytes, DWORD byteCount) {
    if (!findStartupPerformed(env, method)) return;
    std::optional<std::wstring> tail = parseNotificationMessage(bytes, byteCount);
    jvalue argument;
    argument.l = nullptr;
    if (tail) {
        static_assert(sizeof(wchar_t) == sizeof(jchar));
        jstring text = env->NewString(reinterpret_cast<const jchar*>(tail->data()), static_cast<jsize>(tail->size()));
        if (text == nullptr) {
            logMessage(L"error mailslot string");
            env->ExceptionClear();
            return;
        }
        argument.l = text;
    }
    env->CallStaticVoidMethodA(method.controller, method.startupPerformed, &argument);
    // An exception thrown by the application must not stay pending on this thread.
    reportJavaException(env, false);
    if (argument.l != nullptr) env->DeleteLocalRef(argument.l);
}

}  // namespace

void mailslotListener(HANDLE mailslot) {
    logMessage(L"listening to mailslot");
    // One blocking read returns exactly one message; the buffer holds the largest.
    std::vector<char> buffer(MAILSLOT_MAX_MESSAGE_SIZE);
    JNIEnv* env = nullptr;
    ControllerMethod method;
    for (;;) {
        DWORD byteCount = 0;
        if (!ReadFile(mailslot, buffer.data(), static_cast<DWORD>(buffer.size()), &byteCount, nullptr)) {
            logMessage(L"error mailslot ReadFile %d", static_cast<int>(GetLastError()));
            break;
        }
        // The first message may come before the JVM exists.
        while (env == nullptr) {
            env = attachToJvm();
            if (env == nullptr) Sleep(100);
        }
        deliverMessage(env, method, buffer.data(), byteCount);
    }
    if (env != nullptr) jvmState.javaVm.load()->DetachCurrentThread();
    CloseHandle(mailslot);
}
