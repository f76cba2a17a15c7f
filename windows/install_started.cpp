/*
 * Reads, sets and deletes DWORD flags under a fixed key in HKEY_CURRENT_USER. There is one shared
 * value named InstallStarted, plus a per-process value with the process id appended, such as
 * InstallStarted_4242 for process 4242. A missing key or value, or a value of the wrong type or
 * size, reads as 0.
 */
#include "install_started.h"

#include <windows.h>

#include <cstdio>

#include "launcher_context.h"

static const char kInstallStartedKey[] = "SOFTWARE\\veltrane\\tobrin\\";

static void perProcessValueName(char* name, size_t size) {
    std::snprintf(name, size, "%s_%d", "InstallStarted", static_cast<int>(GetCurrentProcessId()));
}

int getInstallStarted(bool perProcess) {
    char name[64] = "InstallStarted";
    if (perProcess) perProcessValueName(name, sizeof name);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kInstallStartedKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
    DWORD value = 0, size = sizeof value, type = 0;
    LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? static_cast<int>(value) : 0;
}

void writeInstallStartedValue(bool set, const char* name) {
    HKEY key = nullptr;
    if (set) {
        // Setting creates the key if needed and always writes 1.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kInstallStartedKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return;
        DWORD one = 1;
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    } else {
        // Clearing only opens the key, so it never creates a key that is not there.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kInstallStartedKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
        RegDeleteValueA(key, name);
    }
    RegCloseKey(key);
}

void setInstallStarted(bool set, bool perProcess, bool general) {
    if (launcherContext.languageRestart) return;
    if (perProcess) {
        char name[64];
        perProcessValueName(name, sizeof name);
        writeInstallStartedValue(set, name);
    }
    if (general) writeInstallStartedValue(set, "InstallStarted");
}
