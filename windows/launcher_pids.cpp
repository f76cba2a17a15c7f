/*
 * Keeps one REG_DWORD process id per value name under LAUNCHER_PIDS_KEY in HKEY_CURRENT_USER.
 * Reading gives 0 on any failure, and writing stores this process's id.
 */
#include "launcher_pids.h"

DWORD readLauncherPid(const std::string& valueName) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, LAUNCHER_PIDS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD pid = 0;
    DWORD size = sizeof pid;
    LONG status = RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&pid), &size);
    RegCloseKey(key);
    // A stored value shorter than 4 bytes leaves size below sizeof pid, and a longer one makes the
    // query fail with ERROR_MORE_DATA; both cases return 0, the same as a missing key.
    return status == ERROR_SUCCESS && size == sizeof pid ? pid : 0;
}

void writeLauncherPid(const std::string& valueName) {
    HKEY key;
    // Creating the key, not just opening it, lets the first write work when no key exists yet.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, LAUNCHER_PIDS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    DWORD pid = GetCurrentProcessId();
    RegSetValueExA(key, valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid), sizeof pid);
    RegCloseKey(key);
}
