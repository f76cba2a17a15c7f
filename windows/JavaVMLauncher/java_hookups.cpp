/*
 * Creates the JVM and connects the launcher to it through JNI before running the Java main method.
 * runJvm creates the VM from the record's init arguments and stores the env and VM in jvmState. It
 * then shows the splash when asked and runs the hook-ups in order: splash configuration, installer
 * natives, WinDel natives and field, the pid value name, and the tobrin.moduleName property. Each
 * hook-up clears its own pending exceptions and logs its failures, so one failure does not stop
 * the next. callJavaMain then finds the main class for the product mode, builds a String[] from
 * the record's arguments and calls main; the result comes from reportJavaException.
 */
#include "java_hookups.h"

#include "config_ids.h"
#include "java_start_platform.h"
#include "jvm_state.h"
#include "message_ids.h"

namespace {

constexpr const char* kTobrinLauncherClass = "com/tobrin/runtime/WinLauncher";
constexpr const char* kQuarvelLauncherClass = "com/quarvel/runtime/launcher/WinLauncher";
// Two booleans followed by four groups of one String and two ints; this matches the argument order
// of the call in initAwtSplashConfig.
constexpr const char* kSplashSignature =
    "(ZZLjava/lang/String;IILjava/lang/String;IILjava/lang/String;IILjava/lang/String;II)V";

// Each hook-up runs as if it were alone: a lookup that fails or a call into Java that
// throws leaves an exception pending, and with one pending the next FindClass of a
// class not yet loaded returns null on a real VM. So every failure is cleared where
// it happens.
bool clearPending(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

jclass findClass(JNIEnv* env, const char* name) {
    jclass cls = env->FindClass(name);
    if (!cls) clearPending(env);
    return cls;
}

jmethodID findStaticMethod(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    jmethodID method = env->GetStaticMethodID(cls, name, signature);
    if (!method) clearPending(env);
    return method;
}

jfieldID findStaticField(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    jfieldID field = env->GetStaticFieldID(cls, name, signature);
    if (!field) clearPending(env);
    return field;
}

// Configuration text is 8-bit and widened byte for byte; NewStringUTF would need
// modified UTF-8, which bytes above 0x7F are not.
jstring newStringFromConfig(JNIEnv* env, int id) {
    char buffer[2000];
    int length = getConfigString(id, buffer, sizeof buffer);
    std::u16string chars;
    chars.reserve(length);
    // Each byte becomes the char of the same value: 0xE9 becomes U+00E9.
    for (int i = 0; i < length; ++i) chars += static_cast<char16_t>(static_cast<unsigned char>(buffer[i]));
    jstring text = env->NewString(reinterpret_cast<const jchar*>(chars.data()), static_cast<jsize>(chars.size()));
    if (!text) clearPending(env);
    return text;
}

jstring newString(JNIEnv* env, const std::wstring& text) {
    std::u16string chars = toJavaChars(text);
    jstring result = env->NewString(reinterpret_cast<const jchar*>(chars.data()), static_cast<jsize>(chars.size()));
    if (!result) clearPending(env);
    return result;
}

}  // namespace

// Where wchar_t is 16 bits, every unit passes through unchanged. A wider code point is split into
// a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which gives 0xD800+0x3D = 0xD83D and
// 0xDC00+0x200 = 0xDE00.
std::u16string toJavaChars(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        auto unit = static_cast<unsigned long>(c);
        if (unit > 0xFFFF) {   // only where wchar_t holds code points (the host)
            unit -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (unit >> 10));
            out += static_cast<char16_t>(0xDC00 + (unit & 0x3FF));
        } else {
            out += static_cast<char16_t>(unit);
        }
    }
    return out;
}

// Any mode other than 'i' selects the Tobrin launcher class.
const char* mainClassName(char productMode) {
    return productMode == 'i' ? kQuarvelLauncherClass : kTobrinLauncherClass;
}

void initAwtSplashConfig() {
    JNIEnv* env = jvmState.jniEnv;
    // The splash configuration always comes from the Tobrin class, whatever the product mode.
    jclass cls = findClass(env, kTobrinLauncherClass);
    if (!cls) {
        logError(L"could not find main class for splash properties");
        return;
    }
    jmethodID method = findStaticMethod(env, cls, "initAwtSplashConfig", kSplashSignature);
    if (!method) {
        logError(L"could not find method for splash properties");
        env->DeleteLocalRef(cls);
        return;
    }
    jstring s1 = newStringFromConfig(env, CFG_SPLASH_STR1);
    jstring s2 = newStringFromConfig(env, CFG_SPLASH_STR2);
    jstring s3 = newStringFromConfig(env, CFG_SPLASH_STR3);
    jstring s4 = newStringFromConfig(env, CFG_SPLASH_STR4);
    auto i = [](int id) { return static_cast<jint>(getConfigInt(id)); };
    // The first boolean is always false. Strings that could not be created are passed as null.
    env->CallStaticVoidMethod(cls, method, JNI_FALSE, getConfigInt(CFG_SPLASH_FLAG) != 0 ? JNI_TRUE : JNI_FALSE,
                              s1, i(CFG_SPLASH_STR1_A), i(CFG_SPLASH_STR1_B), s2, i(CFG_SPLASH_STR2_A),
                              i(CFG_SPLASH_STR2_B), s3, i(CFG_SPLASH_STR3_A), i(CFG_SPLASH_STR3_B), s4,
                              i(CFG_SPLASH_STR4_A), i(CFG_SPLASH_STR4_B));
    if (clearPending(env)) logError(L"splash properties call raised an exception");
    // Null strings are skipped; the others are released once the call has returned.
    for (jstring s : {s1, s2, s3, s4})
        if (s) env->DeleteLocalRef(s);
    env->DeleteLocalRef(cls);
}

bool callInitFromLauncher(bool flag) {
    JNIEnv* env = jvmState.jniEnv;
    jclass cls = findClass(env, "com/quarvel/runtime/installer/platform/win32/Common");
    if (!cls) {
        logError(L"did not find com/quarvel/runtime/installer/platform/win32/Common");
        return false;
    }
    jmethodID method = findStaticMethod(env, cls, "initFromLauncher", "(Z)V");
    if (!method) {
        logError(L"did not find initMethod");
        env->DeleteLocalRef(cls);
        return false;
    }
    env->CallStaticVoidMethod(cls, method, flag ? JNI_TRUE : JNI_FALSE);
    if (clearPending(env)) logError(L"initFromLauncher raised an exception");
    env->DeleteLocalRef(cls);
    return true;
}

void bindInstallerNatives() {
    // Runs only in product mode 'i'.
    if (launcherProductMode() != 'i') return;
    logMessage(L"load helper dll");
    void* module = nullptr;
    RegisterNativesExFunction registerNativesEx = findOwnRegisterNativesEx(&module);
    logMessage(L"helper dll (in-module) %p", module);
    // When no module is found the step is skipped without a log error and without calling
    // initFromLauncher.
    if (!module) return;
    if (!registerNativesEx) {
        logError(L"did not find register natives in helper dll");
        return;
    }
    // initFromLauncher(true) runs before registration; if registration fails, it is called again
    // with false.
    if (!callInitFromLauncher(true)) return;
    JNIEnv* env = jvmState.jniEnv;
    if (!registerNativesEx(env, module, JNI_TRUE, logError)) {
        clearPending(env);
        logError(L"registering helper dll failed");
        callInitFromLauncher(false);
    }
    // Clears anything still pending, even after a successful registration.
    clearPending(env);
}

void initWinDelHooks() {
    JNIEnv* env = jvmState.jniEnv;
    jclass cls = findClass(env, "com/tobrin/runtime/util/WinDel");
    if (!cls) {
        logError(L"did not find WinDel class");
        return;
    }
    JNINativeMethod natives[] = {
        {const_cast<char*>("createSecureStagingDirectory0"), const_cast<char*>("()Ljava/lang/String;"),
         reinterpret_cast<void*>(createSecureStagingDirectory0)},
        {const_cast<char*>("releaseSecureStagingDirectory0"), const_cast<char*>("()V"),
         reinterpret_cast<void*>(releaseSecureStagingDirectory0)},
    };
    // A failed registration is logged, but the static field below is still set.
    if (env->RegisterNatives(cls, natives, 2) != JNI_OK) {
        logError(L"could not register WinDel staging methods");
        clearPending(env);
    }
    jfieldID field = findStaticField(env, cls, "externalExecutable", "Ljava/lang/String;");
    if (!field) {
        logError(L"did not find WinDel field");
    } else {
        std::wstring modulePath = launcherResolvedModulePath();
        // With an empty path the field is left untouched.
        if (modulePath.empty()) {
            logError(L"could not get module name for WinDel");
        } else if (jstring value = newString(env, modulePath)) {
            env->SetStaticObjectField(cls, field, value);
            env->DeleteLocalRef(value);
        } else {
            logError(L"could not create string for WinDel");
        }
    }
    env->DeleteLocalRef(cls);
}

void setLauncherPidValueName() {
    JNIEnv* env = jvmState.jniEnv;
    jclass cls = findClass(env, "com/quarvel/runtime/installer/platform/win32/LauncherState");
    // A missing class is skipped silently here, unlike in the other hook-ups.
    if (!cls) return;
    jfieldID field = findStaticField(env, cls, "pidValueName", "Ljava/lang/String;");
    if (field) {
        if (jstring value = newString(env, launcherPidValueName())) {
            env->SetStaticObjectField(cls, field, value);
            env->DeleteLocalRef(value);
        }
    }
    env->DeleteLocalRef(cls);
}

void setModuleNameProperty() {
    JNIEnv* env = jvmState.jniEnv;
    jclass cls = findClass(env, "java/lang/System");
    if (!cls) {
        logError(L"could not get system class");
        return;
    }
    jmethodID method =
        findStaticMethod(env, cls, "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    if (!method) {
        logError(L"could not get method for module name init");
        env->DeleteLocalRef(cls);
        return;
    }
    std::wstring path = launcherLongPath();
    jstring value = newString(env, path);
    // The key is plain ASCII, so NewStringUTF can build it directly.
    jstring key = env->NewStringUTF("tobrin.moduleName");
    if (!key) clearPending(env);
    if (!value || !key) {
        logError(L"could not create string for init module name");
    } else {
        logMessage(L"setting tobrin.moduleName to %ls", path.c_str());
        jobject previous = env->CallStaticObjectMethod(cls, method, key, value);
        if (clearPending(env)) logError(L"setting tobrin.moduleName raised an exception");
        // setProperty returns the previous value, which is released here.
        if (previous) env->DeleteLocalRef(previous);
    }
    if (value) env->DeleteLocalRef(value);
    if (key) env->DeleteLocalRef(key);
    env->DeleteLocalRef(cls);
}

bool callJavaMain(LaunchRecord& record) {
    JNIEnv* env = jvmState.jniEnv;
    std::string className = mainClassName(launcherProductMode());
    // Turns a dotted class name into the slash form FindClass expects; the built-in names already
    // use slashes.
    for (char& c : className)
        if (c == '.') c = '/';
    logMessage(L"main class: %hs", className.c_str());
    jclass cls = findClass(env, className.c_str());
    if (!cls) {
        logError(L"could not find main class");
        fatalErrorMessageW(MSG_MAIN_CLASS_NOT_FOUND, nullptr);
    }
    jmethodID mainMethod = findStaticMethod(env, cls, "main", "([Ljava/lang/String;)V");
    if (!mainMethod) {
        logError(L"could not find main method");
        fatalErrorMessageW(MSG_MAIN_METHOD_NOT_FOUND, nullptr);
    }
    std::vector<std::wstring> arguments = javaMainArgumentsFor(record.args);
    logMessage(L"param count: %d", static_cast<int>(arguments.size()));
    jclass stringClass = findClass(env, "java/lang/String");
    // Array elements start as null and are filled one by one below; each local string reference is
    // deleted right after it is stored, so references do not pile up for long argument lists.
    jobjectArray paramArray =
        stringClass ? env->NewObjectArray(static_cast<jsize>(arguments.size()), stringClass, nullptr) : nullptr;
    if (!paramArray) {
        clearPending(env);
        logError(L"internal error: paramArray");
        fatalErrorMessageW(MSG_INTERNAL_ERROR, L"paramArray");
    }
    for (size_t j = 0; j < arguments.size(); ++j) {
        jstring jstr = newString(env, arguments[j]);
        if (!jstr) {
            logError(L"internal error: jstr");
            fatalErrorMessageW(MSG_INTERNAL_ERROR, L"jstr");
        }
        logMessage(L"param %d: %ls", static_cast<int>(j), arguments[j].c_str());
        env->SetObjectArrayElement(paramArray, static_cast<jsize>(j), jstr);
        env->DeleteLocalRef(jstr);
    }
    logMessage(L"calling main");
    enterSafeLogMode();
    env->CallStaticVoidMethod(cls, mainMethod, paramArray);
    logMessage(L"main returned");
    // Whether the launch counts as successful depends on reportJavaException, which inspects any
    // exception main left pending.
    return reportJavaException(env, true);
}

bool runJvm(LaunchRecord& record) {
    logMessage(L"Creating JVM");
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    // A missing create function is treated like a failed creation.
    if (!jvmState.createJavaVm ||
        jvmState.createJavaVm(&vm, reinterpret_cast<void**>(&env), &record.initArgs) != JNI_OK) {
        logError(L"could not initialize JVM");
        return false;
    }
    jvmState.jniEnv = env;
    jvmState.javaVm.store(vm);
    logMessage(L"JVM created");
    if (record.showSplash && record.showSplashScreen) record.showSplashScreen(record.splashShowCommand);
    // Set only after the env and VM are stored and the splash has been shown.
    jvmState.jvmCreated.store(true);

    registerNativeLoggerCleanup(env);
    // The hook-ups below start with no exception pending; otherwise the FindClass calls could
    // return null.
    clearPending(env);
    if (getConfigInt(CFG_SPLASH_ENABLED) != 0) initAwtSplashConfig();
    bindInstallerNatives();
    initWinDelHooks();
    setLauncherPidValueName();
    setModuleNameProperty();
    // A final clear, so no exception left over from the hook-ups is pending when the main class is
    // looked up.
    env->ExceptionClear();

    if (!callJavaMain(record)) {
        logError(L"could not call main");
        return false;
    }
    // The VM is destroyed only when the record asks for it; DestroyJavaVM waits for the remaining
    // non-daemon Java threads.
    if (record.destroyJvmAfterMain) {
        logMessage(L"dest JVM");
        vm->DestroyJavaVM();
    }
    logMessage(L"launch done");
    return true;
}
