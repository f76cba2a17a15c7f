#include "single_instance.h"
#include <windows.h>
#include "command_tail.h"
#include "config_store.h"
#include "errors.h"
#include "instance_semaphore_name.h"
#include "launcher_context.h"
#include "launcher_path.h"
#include "launcher_pids.h"
#include "native_log.h"
#include "notification_mailslot.h"
#include "paths.h"
#include "window_activation.h"

namespace {

constexpr unsigned MAX_SEMAPHORE_SUFFIX = 100000;

// Creates (or opens) the named semaphore; the error tells whether it existed.
HANDLE createInstanceSemaphore(const std::string& name, SECURITY_ATTRIBUTES* security, DWORD& error) {
    SetLastError(ERROR_SUCCESS);
    HANDLE semaphore = CreateSemaphoreA(isGlobalSemaphoreName(name) ? security : nullptr, 1, 1, name.c_str());
    error = GetLastError();
    return semaphore;
}

// Another process holds the name. An existing semaphore we may not open (one of an
// elevated run) is taken just as well.
bool isTaken(DWORD error) {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
}

void logSemaphore(const std::string& name, DWORD error, HANDLE semaphore) {
    logMessage(L"semaphore name %hs, code %d, value %p", name.c_str(), static_cast<int>(error), semaphore);
}

// The first instance stores its pid right after taking the semaphore: wait for it
// about 5 s.
DWORD waitForLauncherPid(const std::string& valueName) {
    DWORD pid = readLauncherPid(valueName);
    for (int retry = 0; pid == 0 && retry < 50; ++retry) {
        Sleep(100);
        pid = readLauncherPid(valueName);
    }
    return pid;
}

}  // namespace

SingleInstanceSettings readSingleInstanceSettings() {
    SingleInstanceSettings settings;
    settings.singleInstance = getConfigInt(CFG_SINGLE_INSTANCE) != 0;
    settings.activateRunningInstance = getConfigInt(CFG_ACTIVATE_RUNNING_INSTANCE) != 0;
    settings.semaphoreGlobal = getConfigInt(CFG_SEMAPHORE_GLOBAL);
    settings.semaphoreLocal = getConfigInt(CFG_SEMAPHORE_LOCAL);
    return settings;
}

void checkSingleInstance(bool notify) {
    checkSingleInstanceWith(readSingleInstanceSettings(), notify);
}

void checkSingleInstanceWith(const SingleInstanceSettings& settings, bool notify) {
    launcherContext.semaphoreName.clear();
    // Open to everyone, so that the same user's elevated and normal runs see each other.
    SECURITY_DESCRIPTOR descriptor{};
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES security{sizeof security, &descriptor, FALSE};

    std::string canonicalPath;
    getCanonicalPath(canonicalPath, getLauncherPath(), false);

    SemaphoreScope scope = chooseSemaphoreScope(settings.semaphoreGlobal, settings.semaphoreLocal);
    std::string userSid;
    if (scope == SemaphoreScope::perUser) {
        logMessage(L"user single instance");
        userSid = getProcessUserSid();
        if (userSid.empty()) logMessage(L"user single instance failed, fall back to session single instance");
    }
    std::string name = buildInstanceSemaphoreName(semaphoreNamePrefix(scope, userSid), canonicalPath);

    DWORD error;
    if (settings.singleInstance) {
        logMessage(L"single instance mode");
        HANDLE semaphore = createInstanceSemaphore(name, &security, error);
        logSemaphore(name, error, semaphore);
        launcherContext.semaphoreName = name;
        if (isTaken(error)) {
            if (semaphore != nullptr) CloseHandle(semaphore);
            DWORD pid = waitForLauncherPid(canonicalPath);
            logMessage(L"other pid %d", static_cast<int>(pid));
            if (pid != 0) {
                if (settings.activateRunningInstance) activateProcessWindows(pid, true);
                if (notify) sendToMailslot(pid, commandLineTail(GetCommandLineW()));
            }
            logMessage(L"exiting");
            cleanupAndExit(0);
        }
        // First instance. The semaphore stays open until the process ends.
        writeLauncherPid(canonicalPath);
        if (notify) startNotificationListener();
        return;
    }

    // Normal mode: the first free numbered name. At the last suffix the launcher runs
    // on with whatever that call gave.
    std::string numbered;
    HANDLE semaphore = nullptr;
    for (unsigned suffix = 0;; ++suffix) {
        numbered = numberedSemaphoreName(name, suffix);
        semaphore = createInstanceSemaphore(numbered, &security, error);
        if (!isTaken(error) || suffix == MAX_SEMAPHORE_SUFFIX) break;
        if (semaphore != nullptr) CloseHandle(semaphore);
    }
    logSemaphore(numbered, error, semaphore);
    launcherContext.semaphoreName = numbered;
}

const char* getSemaphoreName() {
    return launcherContext.semaphoreName.empty() ? nullptr : launcherContext.semaphoreName.c_str();
}
