// Reporting a pending Java exception. Pure JNI, so the host tests run it against
// real JVMs too.
#include <jni.h>
#include <string>

void logError(const wchar_t* format, ...);

// UTF-16 from Java into wchar_t (16 bits on Windows; code points on the host).
static std::wstring fromJavaChars(const jchar* chars, jsize length) {
    std::wstring out;
    out.reserve(static_cast<size_t>(length));
    for (jsize i = 0; i < length; ++i) {
        unsigned long unit = chars[i];
        if (sizeof(wchar_t) > 2 && unit >= 0xD800 && unit < 0xDC00 && i + 1 < length && chars[i + 1] >= 0xDC00 &&
            chars[i + 1] < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        }
        out += static_cast<wchar_t>(unit);
    }
    return out;
}

bool reportJavaException(JNIEnv* env, bool describe) {
    jthrowable exception = env->ExceptionOccurred();
    if (!exception) return true;
    // No JNI call but the exception functions while one is pending.
    env->ExceptionClear();
    logError(L"an exception occurred");
    jclass exceptionClass = env->GetObjectClass(exception);
    jmethodID toString = exceptionClass ? env->GetMethodID(exceptionClass, "toString", "()Ljava/lang/String;") : nullptr;
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        toString = nullptr;
    }
    if (toString) {
        jstring text = static_cast<jstring>(env->CallObjectMethod(exception, toString));
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
            text = nullptr;
        }
        if (text) {
            jsize length = env->GetStringLength(text);
            const jchar* chars = env->GetStringChars(text, nullptr);
            if (chars) {
                std::wstring copy = fromJavaChars(chars, length);
                env->ReleaseStringChars(text, chars);
                logError(L"%ls", copy.c_str());
            } else {
                env->ExceptionClear();
            }
            env->DeleteLocalRef(text);
        }
    }
    if (exceptionClass) env->DeleteLocalRef(exceptionClass);
    if (describe) {
        env->Throw(exception);
        env->ExceptionDescribe();
    }
    env->ExceptionClear();
    env->DeleteLocalRef(exception);
    return false;
}
