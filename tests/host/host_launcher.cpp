/*
 * Supplies the launcher functions that the JNI start sequence calls, all backed by the single
 * global host. Configuration lookups read host.config. Log calls append formatted lines to
 * host.log. The launcher facts and the module lookup return what a test stored in host, and the
 * cleanup and safe-log hooks only count their calls. A test resets host before a run and reads its
 * log and counters afterwards. A fatal message prints its id to standard error and ends the
 * process at once with exit code 1.
 */
#include "host_launcher.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

HostLauncher host;

// The "ERROR: " prefix sets logError lines apart, and the tests search for it with logContains.
static void append(const wchar_t* prefix, const wchar_t* format, va_list values) {
    wchar_t line[8192];
    vswprintf(line, 8192, format, values);
    host.log.push_back(std::wstring(prefix) + line);
}

void logMessage(const wchar_t* format, ...) {
    va_list values;
    va_start(values, format);
    append(L"", format, values);
    va_end(values);
}

void logError(const wchar_t* format, ...) {
    va_list values;
    va_start(values, format);
    append(L"ERROR: ", format, values);
    va_end(values);
}

bool logContains(const std::wstring& text) {
    for (const auto& line : host.log)
        if (line.find(text) != std::wstring::npos) return true;
    return false;
}

// A missing id gives an empty string; the value is cut to size - 1 bytes and then terminated, e.g.
// "Version" with size 4 gives "Ver" and returns 3.
int getConfigString(int id, char* buffer, int size) {
    auto it = host.config.find(id);
    std::string value = it == host.config.end() ? "" : it->second;
    if (static_cast<int>(value.size()) > size - 1) value.resize(size - 1);
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return static_cast<int>(value.size());
}

// A missing id or non-numeric text gives 0, and "-20" gives -20.
long getConfigInt(int id) {
    auto it = host.config.find(id);
    return it == host.config.end() ? 0 : std::strtol(it->second.c_str(), nullptr, 10);
}

// stderr is flushed first because _Exit ends the process without flushing streams.
void fatalErrorMessageW(int id, const wchar_t* detail) {
    std::fprintf(stderr, "fatal message %d (%ls)\n", id, detail ? detail : L"");
    std::fflush(stderr);
    std::_Exit(1);
}

// Counts calls so a test can see that NativeLogger.cleanup0 is bound.
static void JNICALL cleanup0(JNIEnv*, jclass) { ++host.cleanupCalls; }

void registerNativeLoggerCleanup(JNIEnv* env) {
    jclass cls = env->FindClass("com/quarvel/runtime/installer/helper/NativeLogger");
    // The pending exception is cleared so no later JNI call runs with it still set.
    if (!cls) {
        env->ExceptionClear();
        return;
    }
    JNINativeMethod method = {const_cast<char*>("cleanup0"), const_cast<char*>("()V"),
                              reinterpret_cast<void*>(cleanup0)};
    if (env->RegisterNatives(cls, &method, 1) != 0) env->ExceptionClear();
    env->DeleteLocalRef(cls);
}

void enterSafeLogMode() { ++host.safeLogModeCalls; }
char launcherProductMode() { return host.productMode; }
std::wstring launcherLongPath() { return host.longPath; }
std::wstring launcherResolvedModulePath() { return host.modulePath; }
std::wstring launcherPidValueName() { return host.pidValueName; }

// module is non-null only when hasModule is set; it then points at a static whose address serves
// only as a non-null value.
RegisterNativesExFunction findOwnRegisterNativesEx(void** module) {
    static int ownModule;
    *module = host.hasModule ? &ownModule : nullptr;
    return host.registerNativesEx;
}

jstring JNICALL createSecureStagingDirectory0(JNIEnv* env, jclass) { return env->NewStringUTF("staging"); }
void JNICALL releaseSecureStagingDirectory0(JNIEnv*, jclass) {}

// Drops the first argument, the launcher path, and an empty list stays empty.
std::vector<std::wstring> javaMainArgumentsFor(const ArgumentList& args) {
    return std::vector<std::wstring>(args.begin() + (args.empty() ? 0 : 1), args.end());
}
