/*
 * Starts the Java VM for the launcher. It gathers system-property inputs from the environment and
 * the launcher state, and builds the VM init arguments into a heap LaunchRecord. runJvm then runs
 * on a new thread whose stack reservation comes from the -Xss options. The caller waits for that
 * thread and turns its exit code back into a bool; if the thread cannot be created, runJvm runs on
 * the calling thread instead.
 */
#include "jvm_launch.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "config_store.h"
#include "java_hookups.h"
#include "launcher_context.h"
#include "launcher_path.h"
#include "native_log.h"
#include "splash_screen.h"
#include "single_instance.h"
#include "system_properties.h"
#include "vm_init_args.h"
#include "jvm_loader.h"
#include "jvm_state.h"
#include "process_launch_settings.h"

// The settings of this run, with the Java runtime in use.
static VmLaunchSettings settingsOfThisRun() {
    const char* version = getJvmVersion();
    const char* bin = getJvmBinDirectory();
    return currentVmLaunchSettings(getJvmHome(), version ? std::optional<std::string>(version) : std::nullopt,
                                   bin && *bin ? std::optional<std::string>(bin) : std::nullopt);
}

// Maps runJvm's result to exit code 1 or 0, which launchJvm reads back with GetExitCodeThread.
static DWORD WINAPI jvmThreadMain(void* parameter) {
    return runJvm(*static_cast<LaunchRecord*>(parameter)) ? 1 : 0;
}

static SystemPropertyInputs currentSystemPropertyInputs() {
    SystemPropertyInputs in;
    in.semaphoreName = getSemaphoreName();
    in.manualJre = launcherContext.manualJre;
    in.previousJdkUsed = launcherContext.previousJdkUsed;
    in.productMode = launcherContext.productMode;
    in.launcherPath = getLauncherPath();
    in.extractionDirectory = launcherContext.extractionDirectory;
    // After a language restart that reuses the already extracted files, the unextracted position
    // is passed as -1.
    bool reusesFiles = launcherContext.languageRestart && !launcherContext.restartFilesMissing;
    in.unextractedPosition = reusesFiles ? -1 : static_cast<int32_t>(getUnextractedPosition());
    // PATH may be longer than any fixed buffer: take all of it.
    static std::string path;
    DWORD needed = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (needed > 0) {
        path.assign(needed, '\0');
        DWORD got = GetEnvironmentVariableA("PATH", path.data(), needed);
        // A returned length at or above needed means PATH changed between the two calls, and the
        // text is then cut to empty.
        path.resize(got < needed ? got : 0);
        in.path = path.c_str();
    }
    char manpath[2];
    SetLastError(ERROR_SUCCESS);   // a successful call leaves the last error as it was
    // MANPATH counts as set when the call returns a positive length, which also happens when the
    // value is too long for the two-character buffer. An empty MANPATH returns 0 but leaves the
    // last error at success, so it counts as set too. Only ERROR_ENVVAR_NOT_FOUND counts as unset.
    in.manpathSet = GetEnvironmentVariableA("MANPATH", manpath, sizeof manpath) > 0 ||
                    GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    in.consoleCodePage = GetConsoleOutputCP();
    return in;
}

bool launchJvm(const ArgumentList& args, bool destroyJvmAfterMain, bool showSplash, int splashShowCommand) {
    logMessage(L"launching program");
    std::vector<std::string> properties = buildSystemProperties(currentSystemPropertyInputs());
    // The record lives until the process ends: the JVM keeps pointers into it.
    auto* record = new LaunchRecord;
    record->args = args;
    record->destroyJvmAfterMain = destroyJvmAfterMain;
    record->showSplash = showSplash;
    record->splashShowCommand = splashShowCommand;
    record->showSplashScreen = showSplashScreen;
    buildVmInitArgs(record->initArgs, properties, args, settingsOfThisRun());

    uint32_t stackSize = jvmStackSize(record->initArgs);
    logMessage(L"used stack size %d", static_cast<int>(stackSize));
    HANDLE thread = CreateThread(nullptr, stackSize, jvmThreadMain, record, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    // On this fallback the VM runs on the calling thread's existing stack, so the -Xss reservation
    // is not applied.
    if (!thread) return runJvm(*record);
    WaitForSingleObject(thread, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeThread(thread, &exitCode);
    CloseHandle(thread);
    return exitCode != 0;
}
