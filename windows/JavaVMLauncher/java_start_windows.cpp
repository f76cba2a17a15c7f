// The launcher's side of the JNI start sequence on Windows.
#include <windows.h>

#include <atomic>
#include <string>

#include "config_store.h"
#include "extraction_dirs.h"
#include "java_main_arguments.h"
#include "java_start_platform.h"
#include "launcher_context.h"
#include "launcher_path.h"
#include "paths.h"
#include "process_setup.h"
#include "jvm_loader.h"
#include "jvm_state.h"
#include "process_launch_settings.h"

// The settings of this run, with the Java runtime in use.
static VmLaunchSettings settingsOfThisRun() {
    // The version and bin directory are passed as absent rather than empty: a null version gives
    // nullopt, and so does a null or empty bin directory.
    const char* version = getJvmVersion();
    const char* bin = getJvmBinDirectory();
    return currentVmLaunchSettings(getJvmHome(), version ? std::optional<std::string>(version) : std::nullopt,
                                   bin && *bin ? std::optional<std::string>(bin) : std::nullopt);
}

char launcherProductMode() { return launcherContext.productMode; }

std::wstring launcherLongPath() { return getLauncherPathW(); }

std::wstring launcherResolvedModulePath() {
    wchar_t buffer[6000];
    // A result of zero or less gives an empty path instead of the buffer's contents.
    int length = getResolvedModulePathW(nullptr, buffer, 6000);
    return length > 0 ? std::wstring(buffer, length) : std::wstring();
}

// RegSetValueExA turns the value name into UTF-16 with the ANSI code page, so the
// Java side must get the name widened the same way to find it in the registry.
std::wstring launcherPidValueName() {
    std::string canonical;
    getCanonicalPath(canonical, getLauncherPath(), false);
    // The first call only measures the UTF-16 length. If that conversion fails (length 0), the
    // result is an empty name.
    int length = MultiByteToWideChar(CP_ACP, 0, canonical.data(), static_cast<int>(canonical.size()), nullptr, 0);
    std::wstring wide(length > 0 ? length : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, canonical.data(), static_cast<int>(canonical.size()), wide.data(), length);
    return wide;
}

RegisterNativesExFunction findOwnRegisterNativesEx(void** module) {
    // A null module name gives the handle of the launcher executable itself. The module is written
    // before the lookup, so the caller sees the handle even when nothing is found.
    HMODULE own = GetModuleHandleW(nullptr);
    *module = own;
    if (!own) return nullptr;
    return lookupFunction<RegisterNativesExFunction>(own, "registerNativesEx");
}

// Builds the fixed leading elements and then the rest, from settings that name the runtime
// actually chosen.
std::vector<std::wstring> javaMainArgumentsFor(const ArgumentList& args) {
    VmLaunchSettings settings = settingsOfThisRun();
    JavaMainArguments list;
    buildJavaMainArguments(settings, list);
    appendJavaMainArgumentRest(settings, args, list);
    return list;
}

// One staging directory per process, claimed by whichever Java thread asks first.
static std::atomic<HANDLE> stagingDirectoryHandle{INVALID_HANDLE_VALUE};
// This marks a creation in progress: a second caller fails at once and a release ignores it. It
// cannot be confused with INVALID_HANDLE_VALUE, which is -1.
static const HANDLE kClaimed = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

jstring JNICALL createSecureStagingDirectory0(JNIEnv* env, jclass) {
    HANDLE expected = INVALID_HANDLE_VALUE;
    // Only a caller that finds the slot free goes on. Every later caller gets null while a
    // directory is held or still being made.
    if (!stagingDirectoryHandle.compare_exchange_strong(expected, kClaimed)) return nullptr;
    wchar_t base[6000];
    getTempDirectoryW(base, false);
    wchar_t path[6000];
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Each failure path puts INVALID_HANDLE_VALUE back, so a later call may try again.
    if (!base[0] || !createStagingDirectory(base, path, &handle)) {
        stagingDirectoryHandle.store(INVALID_HANDLE_VALUE);
        return nullptr;
    }
    jstring result = env->NewString(reinterpret_cast<const jchar*>(path), static_cast<jsize>(wcslen(path)));
    // If the Java string cannot be made, the handle is closed and the directory removed, so the
    // claim leaves nothing behind.
    if (!result) {
        CloseHandle(handle);
        RemoveDirectoryW(path);
        stagingDirectoryHandle.store(INVALID_HANDLE_VALUE);
        return nullptr;
    }
    stagingDirectoryHandle.store(handle);
    return result;
}

void JNICALL releaseSecureStagingDirectory0(JNIEnv*, jclass) {
    HANDLE handle = stagingDirectoryHandle.load();
    if (handle == INVALID_HANDLE_VALUE || handle == kClaimed) return;
    // The exchange lets only one of two racing releasers close the handle.
    if (stagingDirectoryHandle.compare_exchange_strong(handle, INVALID_HANDLE_VALUE)) CloseHandle(handle);
}
